#pragma once

#include <QPoint>
#include <QPointF>

// Scrolls another application's window the way a user's wheel would. A desktop delivers
// wheel events to the window under the pointer, so scrolling moves the user's real pointer
// there; callers save it first and put it back when they are done. Main thread only.
class ScrollEventSender {
public:
    // Where the pointer was, in the backend's own terms, so putting it back is exact.
    struct PointerPosition {
        QPoint native;
        bool valid = false;
    };

    virtual ~ScrollEventSender() = default;

    virtual PointerPosition pointerPosition() = 0;
    virtual void restorePointer(const PointerPosition& position) = 0;
    // Moves the pointer to `global` (global points) and turns the wheel down `notches`
    // times there. False when no synthetic input can be sent; nothing happens then.
    virtual bool scrollDown(QPointF global, int notches) = 0;
    // Brings the top-level window `windowID` of the window list to the front and gives it
    // the keyboard, through the window manager when one runs.
    virtual void activateWindow(quint32 windowID) = 0;

    static ScrollEventSender& system();
};
