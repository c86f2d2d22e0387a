#pragma once

#include "platform/linux/XcbConnection.h"
#include "platform/linux/XcbDamageWatch.h"

#include <QList>
#include <QRect>

#include <memory>
#include <mutex>
#include <vector>

// Takes opaque overlay windows off the screen and waits until the windows they covered
// have painted again. Without a compositor the server fills what comes to light with each
// window's background and asks its client to paint it; a busy client (a browser on a loaded
// machine) can take far longer than a quiet moment, and a screen grab meanwhile shows the
// bare background. Each client window that comes partly to light must answer with drawing
// of its own first (a window manager redrawing its frame is no such answer), then the
// screen must fall quiet. The overlay windows are unmapped on this connection, with the
// server held, so that the watch can tell what the server drew itself from what the
// clients drew.
class XcbUncovering {
public:
    explicit XcbUncovering(std::shared_ptr<XcbConnection> connection);
    ~XcbUncovering();
    XcbUncovering(const XcbUncovering&) = delete;
    XcbUncovering& operator=(const XcbUncovering&) = delete;

    // A client's window as it shows on screen, in root pixels.
    struct Client {
        xcb_window_t id;
        QRect area;
    };
    // The client windows on screen that paint what comes to light. One that asks for no
    // Expose events leaves that to the server, which fills in its background: there is no
    // drawing of its own to wait for.
    static QList<Client> paintingClients(XcbConnection& connection);

    // Unmaps one overlay window; the first call starts watching the screen and the client
    // windows on it that paint.
    void unmap(xcb_window_t overlay);
    // Blocks until the windows beneath have painted and fallen quiet, or `limitMs` passed;
    // false when nothing could be watched. Once only, on any thread.
    bool waitUntilPainted(int quietMs, int limitMs);
    // Stops watching unless the wait has begun: a selection that ends without one (it was
    // cancelled) must not leave every drawing on the screen queuing up here.
    void abandon();

private:
    std::vector<xcb_window_t> mustPaint(XcbConnection& connection) const;

    std::mutex m_mutex;
    std::shared_ptr<XcbConnection> m_connection;
    std::unique_ptr<XcbDamageWatch> m_watch;
    std::vector<unsigned int> m_unmaps;
    QList<Client> m_clients;
};
