#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <xcb/render.h>
#include <xcb/xcb.h>

// A picture of one screen held in the server, beneath an overlay that cannot be translucent:
// a pixmap copied from the root window and a picture over it to compose from. A plain value:
// its owner frees it with release() on the connection that made it.
class XcbHeldScreen {
public:
    // Copies `area` of the root (its pixels, windows included) into a pixmap of `pixels`,
    // remade only when the size changes. What lies outside the root stays black.
    void hold(xcb_connection_t* c, const xcb_screen_t& rootScreen, xcb_render_pictformat_t rootFormat,
        const QSize& pixels, const QRect& area);
    // Copies `area` of the root as it shows now over the held pixels at `at`, within them.
    void copy(xcb_connection_t* c, const xcb_screen_t& rootScreen, xcb_render_pictformat_t rootFormat,
        const QRect& area, const QPoint& at);
    // Reads the held pixels back; null when nothing is held or the root's depth is not 24.
    QImage image(xcb_connection_t* c, const xcb_screen_t& rootScreen) const;
    void release(xcb_connection_t* c);

    bool isHeld() const { return m_picture != XCB_NONE; }
    xcb_render_picture_t picture() const { return m_picture; }

private:
    xcb_pixmap_t m_pixmap = XCB_NONE;
    xcb_render_picture_t m_picture = XCB_NONE;
    QSize m_size;
};
