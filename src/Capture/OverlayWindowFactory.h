/*
 * Gives the controller real windows, built from a window system and pointer source that are held
 * by reference and so must outlive the factory.
 */
#pragma once

#include "Capture/OverlayViewFactory.h"

class OverlayWindowSystem;
class ScreenProvider;

// Overlay views as real windows: an OverlayWindow holding an OverlaySelectionView.
class OverlayWindowFactory : public OverlayViewFactory {
public:
    OverlayWindowFactory(OverlayWindowSystem& windowSystem, const ScreenProvider& pointer);

    OverlayView* makeView(const ScreenInfo& screen, bool translucent, SelectionOverlayController& controller) override;
    void prepare() override;

private:
    OverlayWindowSystem& m_windowSystem;
    const ScreenProvider& m_pointer;
};
