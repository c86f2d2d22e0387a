#pragma once

#include "platform/OverlayWindowSystem.h"

#include <QHash>
#include <QPointer>
#include <QRect>

#include <memory>

#include <xcb/xcb.h>

class QScreen;
class XcbConnection;
class XcbScreenSnapshot;
class XcbShmGrabber;

// Overlay windows on X11. The window manager's stacking layers (full-screen windows sit
// high in them) are left behind with override-redirect windows, which it never stacks or
// focuses: raised on showing, they lie above every managed window, and the key one takes
// the input focus and an active keyboard grab itself (retried briefly while the shortcut
// that opened the overlay still holds the keyboard). Translucency needs a compositor, which
// owns the _NET_WM_CM_S<screen> selection; without one the overlay draws a grab of the
// screen beneath its dim. Requests that must reach the server in order with Qt's own (map,
// focus, grab, unmap) go over Qt's connection; reads go over one of our own. The pictures
// of the screens live in shared memory that is kept from one overlay to the next.
class XcbOverlayWindowSystem : public OverlayWindowSystem {
public:
    // An empty name reads from $DISPLAY, the server Qt runs on.
    explicit XcbOverlayWindowSystem(QByteArray displayName = {});
    ~XcbOverlayWindowSystem() override;

    bool hasCompositor() override;
    QImage grabScreen(const ScreenInfo& screen) override;
    void prepare(QWidget& window, const ScreenInfo& screen, bool translucent) override;
    void orderFront(QWidget& window, bool makeKey) override;
    void orderOut(QWidget& window) override;
    QCoro::Task<> waitUntilOffScreen() override;
    void releaseWarmResources() override;

    // How long the screen must stay undrawn after the overlay left, and the longest wait.
    static constexpr int settleQuietMs = 30;
    static constexpr int settleLimitMs = 250;

private:
    xcb_connection_t* qtConnection() const;
    bool connect();
    // Qt's top-left rectangle of a screen frame given in global points, and its screen.
    static QRect qtGeometry(const QRectF& frame);
    static QScreen* qtScreen(const QRect& geometry);
    QRect pixelArea(const ScreenInfo& screen);
    void grabKeyboard(QPointer<QWidget> window, int attempt);

    QByteArray m_displayName;
    int m_screenNumber = 0;
    std::shared_ptr<XcbConnection> m_connection;
    std::unique_ptr<XcbShmGrabber> m_grabber;
    // One per screen area, kept (and warm) for the next time the overlay appears.
    QHash<QRect, std::shared_ptr<XcbScreenSnapshot>> m_snapshots;
    QPointer<QWidget> m_keyboardOwner;
};
