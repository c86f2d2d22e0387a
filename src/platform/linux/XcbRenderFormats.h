#pragma once

#include <QHash>

#include <xcb/render.h>
#include <xcb/xcb.h>

// The server's XRender picture formats an overlay draws with, asked for once: the 32-bit ARGB
// one for drawn images, and the one of each visual for windows and the root.
class XcbRenderFormats {
public:
    // Asks the server on the first call only; true when an ARGB format exists.
    bool load(xcb_connection_t* c);
    xcb_render_pictformat_t argb() const { return m_argb; }
    // XCB_NONE for a visual the server did not list.
    xcb_render_pictformat_t of(xcb_visualid_t visual) const { return m_visuals.value(visual, XCB_NONE); }

private:
    bool m_loaded = false;
    xcb_render_pictformat_t m_argb = XCB_NONE;
    QHash<xcb_visualid_t, xcb_render_pictformat_t> m_visuals;
};
