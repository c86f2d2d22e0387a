#pragma once

#include "platform/linux/XcbShmGrabber.h"

#include <QImage>
#include <QRect>

#include <memory>
#include <vector>

// One window's own pixels. With Composite the window is redirected (automatic mode, so the
// screen keeps showing it) and read from its pixmap, which holds parts that other windows
// cover or that lie off screen. Without Composite the window's rectangle is read from the
// screen: covered parts then show what covers them, and parts off screen stay transparent.
class XcbWindowGrabber {
public:
    XcbWindowGrabber(std::shared_ptr<XcbConnection> connection, XcbShmGrabber& grabber);

    // Throws AppError when the window is gone or not mapped (minimised windows have no pixels).
    // A window whose client does not paint its new pixmap within a second is read from the
    // screen as it showed before.
    QImage grab(xcb_window_t window);

    // The pixmap of a window that is already redirected (by us or by a compositor), or
    // XCB_NONE. The caller frees it with xcb_free_pixmap.
    static xcb_pixmap_t namePixmap(XcbConnection& connection, xcb_window_t window);
    // Those of `windows` that are not redirected yet: redirecting them gives each a new
    // pixmap, which its client must paint before it shows anything.
    static std::vector<xcb_window_t> withoutPixmap(XcbConnection& connection, const std::vector<xcb_window_t>& windows);
    // Whether the screen shows all of `window` (at `rootRect`): no other window lies over it
    // and none of it is off screen. Its new pixmap then starts out whole, and its client is
    // not asked to paint.
    static bool showsWhole(XcbConnection& connection, xcb_window_t window, const QRect& rootRect);

private:
    QImage grabFromScreen(xcb_window_t window, const QRect& rootRect);

    std::shared_ptr<XcbConnection> m_connection;
    XcbShmGrabber& m_grabber;
};
