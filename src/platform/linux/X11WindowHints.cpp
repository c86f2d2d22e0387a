/*
 * Marks a top-level widget's X window as shown on every virtual desktop by setting its
 * _NET_WM_DESKTOP property on Qt's own connection.
 */
#include "platform/WindowHints.h"

#include "platform/linux/XcbConnection.h"

#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// Interns the name, creating it if the server lacks it; XCB_ATOM_NONE when no reply comes.
xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

void WindowHints::showOnAllDesktops(QWidget* window)
{
    xcb_connection_t* connection = XcbConnection::application();
    if (!connection || !window || !window->isWindow())
        return;
    const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
    if (desktop == XCB_ATOM_NONE)
        return;
    // The desktop number 0xFFFFFFFF means every desktop.
    const uint32_t everyDesktop = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), desktop, XCB_ATOM_CARDINAL,
        32, 1, &everyDesktop);
    // Nothing waits for a reply here, so the flush is what sends the request.
    xcb_flush(connection);
}
