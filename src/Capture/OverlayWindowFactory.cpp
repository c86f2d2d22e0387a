/*
 * Makes each overlay view by wrapping a new OverlaySelectionView in an OverlayWindow; prepare
 * warms the view's drawing and the window system before any selection.
 */
#include "Capture/OverlayWindowFactory.h"

#include "Capture/OverlaySelectionView.h"
#include "Capture/OverlayWindow.h"
#include "platform/OverlayWindowSystem.h"

OverlayWindowFactory::OverlayWindowFactory(OverlayWindowSystem& windowSystem, const ScreenProvider& pointer)
    : m_windowSystem(windowSystem)
    , m_pointer(pointer)
{
}

OverlayView* OverlayWindowFactory::makeView(
    const ScreenInfo& screen, bool translucent, SelectionOverlayController& controller)
{
    auto* view = new OverlaySelectionView(screen, &controller, m_pointer);
    // The window takes the view as its child, so disposing the window frees both.
    return new OverlayWindow(screen, view, m_windowSystem, translucent);
}

void OverlayWindowFactory::prepare()
{
    OverlaySelectionView::prepareDrawing();
    m_windowSystem.warmUp();
}
