#pragma once

#include "platform/OverlayFrame.h"
#include "platform/ScreenInfo.h"

#include <QCoro/QCoroTask>
#include <QImage>

class QWidget;

// What a full-screen selection overlay needs of the window system beyond Qt's own
// windows: a window above every other one (full-screen windows included) that takes the
// keyboard, the knowledge whether translucent windows are blended at all, the screen's
// picture held beneath an opaque window when they are not, the window's frames, and a way
// to know the overlay has left the screen before anything captures it. Main thread only.
class OverlayWindowSystem {
public:
    virtual ~OverlayWindowSystem() = default;

    // Whether a compositor blends translucent windows over what lies beneath. Without one
    // a translucent window shows garbage, so the overlay shows the screen itself.
    virtual bool hasCompositor() = 0;

    // Before the first show: makes the top-level `window` borderless, covering `screen`
    // exactly, above every other window, and translucent or opaque.
    virtual void prepare(QWidget& window, const ScreenInfo& screen, bool translucent) = 0;
    // Keeps what `screen` shows now as the picture the opaque `window` shows beneath its
    // dim, until the next call; a screen that cannot be read is held as black.
    virtual void holdScreen(QWidget& window, const ScreenInfo& screen) = 0;
    // The picture held for `window` in the screen's pixels; null when none is held.
    virtual QImage heldPicture(QWidget& window) = 0;
    // Shows `frame` in the shown `window`: all of it when `whole`, else what changed since
    // the frame shown before.
    virtual void present(QWidget& window, const OverlayFrame& frame, bool whole) = 0;
    // Shows the window in front of everything with `frame` as its first content; the key
    // window also takes keyboard focus (and holds the keyboard while it is shown).
    virtual void orderFront(QWidget& window, const OverlayFrame& frame, bool makeKey) = 0;
    // Hides the window and gives back whatever orderFront took.
    virtual void orderOut(QWidget& window) = 0;
    // Completes once every window ordered out so far is off the screen and what it
    // covered has been drawn again, so a capture taken next cannot contain it.
    virtual QCoro::Task<> waitUntilOffScreen() = 0;
    // Does the one-time work of the first overlay that needs no window and no picture (the
    // server's formats, the monitors, the compositor's presence), so the first selection
    // after start waits for it no more than the next ones do.
    virtual void warmUp() = 0;
    // Gives back what is kept warm from one overlay to the next (the screens' pictures and
    // whatever freed memory the allocator still holds); the next overlay makes it anew.
    // Called once no overlay has been shown for a while.
    virtual void releaseWarmResources() = 0;

    // The X11 implementation on Qt's own connection.
    static OverlayWindowSystem& system();
};
