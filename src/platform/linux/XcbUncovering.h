#pragma once

#include "platform/linux/XcbConnection.h"
#include "platform/linux/XcbDamageWatch.h"

#include <QHash>
#include <QRect>

#include <memory>
#include <mutex>
#include <vector>

// Takes opaque overlay windows off the screen and waits until the windows they covered
// have painted again. Without a compositor the server fills what comes to light with each
// window's background and asks its client to paint it; a busy client (a browser on a loaded
// machine) can take far longer than a quiet moment, and a screen grab meanwhile shows the
// bare background. Each window that shows some of its client's area must answer with
// drawing of its own first; other windows only have to fall quiet. The overlay windows
// are unmapped on this connection, with the server held, so that the watch can tell what
// the server drew itself from what the clients drew.
class XcbUncovering {
public:
    explicit XcbUncovering(std::shared_ptr<XcbConnection> connection);
    ~XcbUncovering();
    XcbUncovering(const XcbUncovering&) = delete;
    XcbUncovering& operator=(const XcbUncovering&) = delete;

    // The client areas (root pixels) of the windows on screen whose clients paint what comes
    // to light, keyed by the top-level window holding each (its frame under a window
    // manager). A client that asks for no Expose events leaves that to the server, which
    // fills in the window's background: there is no drawing of its own to wait for.
    static QHash<xcb_window_t, QRect> paintingClients(XcbConnection& connection);

    // Unmaps one overlay window; the first call starts watching every window on screen.
    void unmap(xcb_window_t overlay);
    // Blocks until the windows beneath have painted and fallen quiet, or `limitMs` passed;
    // false when nothing could be watched. Once only, on any thread.
    bool waitUntilPainted(int quietMs, int limitMs);
    // Stops watching unless the wait has begun: a selection that ends without one (it was
    // cancelled) must not leave every drawing on the screen queuing up here.
    void abandon();

private:
    std::vector<xcb_window_t> mustPaint(XcbConnection& connection);

    std::mutex m_mutex;
    std::shared_ptr<XcbConnection> m_connection;
    std::unique_ptr<XcbDamageWatch> m_watch;
    std::vector<unsigned int> m_unmaps;
};
