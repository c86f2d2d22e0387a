#pragma once

#include "platform/ScreenInfo.h"

#include <QImage>

// One screen's part of a running selection, as the controller drives it: shown above
// everything (the key one taking the keyboard), redrawn when the selection changes, and
// hidden again. The real one is an OverlayWindow; tests may drive the controller with
// views that have no window at all.
class OverlayView {
public:
    virtual ~OverlayView() = default;

    virtual const ScreenInfo& screen() const = 0;
    virtual bool isTranslucent() const = 0;
    // Keeps what the screen shows now to show beneath the dim (opaque views only). Every
    // view is given its picture before the first one is shown, so none shows another.
    virtual void holdScreen() = 0;
    // What the screen showed when the view held it, in the screen's pixels; null when it
    // holds nothing (a translucent view shows the screen itself).
    virtual QImage heldScreen() const { return {}; }
    virtual void orderFront(bool makeKey) = 0;
    virtual void orderOut() = 0;
    // Shows what the controller's state is now.
    virtual void redraw() = 0;
    // Freed once nothing of it runs any more: it may be handling the very event that
    // ended the selection.
    virtual void dispose() = 0;
};
