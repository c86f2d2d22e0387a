#pragma once

#include "platform/ScreenInfo.h"

class OverlayView;
class SelectionOverlayController;

// Makes the overlay views of a selection; the controller owns what it returns (and frees
// it with OverlayView::dispose). Main thread only.
class OverlayViewFactory {
public:
    virtual ~OverlayViewFactory() = default;

    // A view over `screen` that forwards its events to `controller` and draws its state;
    // translucent where the window system blends windows.
    virtual OverlayView* makeView(const ScreenInfo& screen, bool translucent, SelectionOverlayController& controller)
        = 0;
    // Does ahead of the first selection the one-time work its views would otherwise pay
    // (fonts, glyphs, the window system's queries); shows nothing and keeps nothing large.
    virtual void prepare() { }
};
