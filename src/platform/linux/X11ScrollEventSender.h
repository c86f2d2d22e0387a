#pragma once

#include "platform/ScrollEventSender.h"

#include <memory>

class XcbConnection;

// Wheel notches through XTest: toolkits that read XInput2 (Qt, GTK) ignore wheel events
// sent with XSendEvent, while XTest's are indistinguishable from a real mouse.
class X11ScrollEventSender : public ScrollEventSender {
public:
    explicit X11ScrollEventSender(std::shared_ptr<XcbConnection> connection);
    ~X11ScrollEventSender() override;

    PointerPosition pointerPosition() override;
    void restorePointer(const PointerPosition& position) override;
    bool scrollDown(QPointF global, int notches) override;
    void activateWindow(quint32 windowID) override;

    // Global points as root pixels, through the scale of the screen that holds them.
    static QPoint rootPixel(QPointF global);

private:
    bool hasXTest();
    bool windowManagerSupportsActivation();
    void warp(QPoint root);

    std::shared_ptr<XcbConnection> m_connection;
    int m_xtest = -1; // unknown until first asked
};
