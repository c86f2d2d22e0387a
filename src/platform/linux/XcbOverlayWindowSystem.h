#pragma once

#include "platform/OverlayWindowSystem.h"
#include "platform/linux/XcbHeldScreen.h"
#include "platform/linux/XcbOverlayStacking.h"
#include "platform/linux/XcbRenderFormats.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QRegion>

#include <memory>
#include <optional>
#include <vector>

#include <xcb/render.h>
#include <xcb/xcb.h>

class QScreen;
class XcbConnection;
class XcbUncovering;

// Overlay windows on X11. The window manager's stacking layers (full-screen windows sit
// high in them) are left behind with override-redirect windows, which it never stacks or
// focuses: raised on showing, they lie above every managed window, and the key one takes
// the input focus and an active keyboard grab itself (retried briefly while the shortcut
// that opened the overlay still holds the keyboard). Translucency needs a compositor, which
// owns the _NET_WM_CM_S<screen> selection; without one the overlay shows a picture of the
// screen held beneath its dim. No screen-sized pixels pass through this process: the
// screen's picture is a pixmap in the server, copied from the root window before the
// overlay maps; the dim and the clear holes are filled by the server (XRender), and only
// the small decorations are drawn here and composited over it. Everything that must reach
// the server in order with Qt's own requests (map, focus, grab, drawing, unmap) goes over
// Qt's connection; reads of the monitors go over one of our own.
class XcbOverlayWindowSystem : public OverlayWindowSystem {
public:
    // An empty name reads from $DISPLAY, the server Qt runs on.
    explicit XcbOverlayWindowSystem(QByteArray displayName = {});
    ~XcbOverlayWindowSystem() override;

    bool hasCompositor() override;
    void prepare(QWidget& window, const ScreenInfo& screen, bool translucent) override;
    void holdScreen(QWidget& window, const ScreenInfo& screen) override;
    QImage heldPicture(QWidget& window) override;
    void present(QWidget& window, const OverlayFrame& frame, bool whole) override;
    void orderFront(QWidget& window, const OverlayFrame& frame, bool makeKey) override;
    void orderOut(QWidget& window) override;
    QCoro::Task<> waitUntilOffScreen() override;
    void warmUp() override;
    void releaseWarmResources() override;

    // How long the screen must stay undrawn after the overlay left, and the longest wait;
    // without a compositor, the longest wait for a window beneath to begin painting again.
    static constexpr int settleQuietMs = 30;
    static constexpr int settleLimitMs = 250;
    static constexpr int paintLimitMs = 1000;
    static constexpr int abandonUncoveringMs = 3000;

private:
    // What one overlay window needs in the server, and what its last frame showed.
    struct Surface {
        QPointer<QWidget> window;
        // Its native windows are made, without a background.
        bool native = false;
        XcbHeldScreen held;
        // The root's pixels the held picture shows.
        QRect heldArea;
        xcb_render_picture_t picture = XCB_NONE;
        xcb_render_pictformat_t format = XCB_NONE;
        QRegion clear;
        QRegion lighter;
        QRegion decorations;
    };

    xcb_connection_t* qtConnection() const;
    // The screen of Qt's connection that the overlay's windows are on.
    const xcb_screen_t* qtRootScreen() const;
    Surface& surfaceOf(QWidget& window);
    // Creates the native windows of `window` and its content, with no background.
    static void makeNative(xcb_connection_t* c, QWidget& window, Surface& surface);
    bool loadSurfaceFormat(xcb_connection_t* c, QWidget& window, Surface& surface);
    void freeSurface(xcb_connection_t* c, Surface& surface);
    void freeWindowPicture(xcb_connection_t* c, Surface& surface);
    struct Decoration {
        QRect area;
        QImage image;
    };
    // A frame built in this process, ready to be sent.
    struct PreparedFrame {
        QColor dim;
        QColor lighterDim;
        bool whole = true;
        QRect all;
        QRegion clear;
        QRegion lighter;
        QRegion decorations;
        std::vector<Decoration> drawn;
    };
    static PreparedFrame prepareFrame(const QWidget& window, const OverlayFrame& frame, bool whole);
    void sendFrame(xcb_connection_t* c, QWidget& window, const PreparedFrame& prepared);
    static std::vector<Decoration> drawDecorations(const QRegion& areas, const OverlayFrame& frame, double scale);
    void putDecorations(xcb_connection_t* c, const Surface& surface, const std::vector<Decoration>& decorations);
    bool connect();
    QList<QWidget*> shownOverlays() const;
    void showLiftedWindows(xcb_connection_t* c, Surface& surface);
    // Qt's top-left rectangle of a screen frame given in global points, and its screen.
    static QRect qtGeometry(const QRectF& frame);
    static QScreen* qtScreen(const QRect& geometry);
    QRect pixelArea(const ScreenInfo& screen);
    void grabKeyboard(QPointer<QWidget> window, int attempt);

    QByteArray m_displayName;
    int m_screenNumber = 0;
    std::shared_ptr<XcbConnection> m_connection;
    QPointer<QWidget> m_keyboardOwner;
    // Kept from one overlay to the next within the warm period.
    QHash<const QWidget*, Surface> m_surfaces;
    XcbRenderFormats m_formats;
    // Our other windows shown while the overlay is up go in front of it.
    XcbOverlayStacking m_stacking;
    // The windows an opaque overlay is leaving, from its first unmap to the wait after.
    std::shared_ptr<XcbUncovering> m_uncovering;
};
