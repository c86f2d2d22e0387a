/*
 * Finds the client windows that paint on Expose, unmaps overlay windows with the server grabbed
 * while recording each unmap's sequence number, and gives those numbers and the clients still
 * visible to a damage watch that waits for their drawing. unmap() may run several times but
 * creates the watch once. waitUntilPainted() moves the watch and connection out under the mutex,
 * so a later unmap() or abandon() finds nothing, while abandon() drops them if the wait has not
 * begun.
 */
#include "platform/linux/XcbUncovering.h"

#include "platform/linux/XcbWindowList.h"

#include <QHash>
#include <QRegion>

QList<XcbUncovering::Client> XcbUncovering::paintingClients(XcbConnection& connection)
{
    QList<Client> result;
    xcb_connection_t* c = connection.get();
    QList<XcbWindow> windows = XcbWindowList::list(connection);
    windows.removeIf([](const XcbWindow& window) { return !window.viewable; });
    // All attribute requests go out before any reply is read, so the whole list costs one round
    // trip instead of one per window.
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    for (const XcbWindow& window : windows)
        cookies.push_back(xcb_get_window_attributes(c, window.id));
    for (qsizetype i = 0; i < windows.size(); ++i) {
        XcbReply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c, cookies[size_t(i)], nullptr));
        // A failed reply skips that window; all_event_masks covers every client's selections on
        // the window.
        if (a && (a->all_event_masks & XCB_EVENT_MASK_EXPOSURE))
            result.append({ windows[i].id, windows[i].pixels });
    }
    return result;
}

XcbUncovering::XcbUncovering(std::shared_ptr<XcbConnection> connection)
    : m_connection(std::move(connection))
{
}

XcbUncovering::~XcbUncovering() = default;

void XcbUncovering::unmap(xcb_window_t overlay)
{
    std::lock_guard lock(m_mutex);
    if (!m_connection || !m_connection->isConnected())
        return;
    xcb_connection_t* c = m_connection->get();
    if (!m_watch) {
        m_clients = paintingClients(*m_connection);
        // The root too, which sees all drawing: what no client list names (a menu, a
        // tooltip) is given the quiet moment at least.
        std::vector<xcb_window_t> windows { m_connection->root() };
        for (const Client& client : m_clients)
            windows.push_back(client.id);
        m_watch = std::make_unique<XcbDamageWatch>(m_connection, windows);
    }
    xcb_grab_server(c);
    // The sequence number of each unmap lets the watch tell the server's own drawing from the
    // clients' drawing that follows.
    m_unmaps.push_back(xcb_unmap_window(c, overlay).sequence);
    xcb_ungrab_server(c);
    // Synced so the unmap has reached the server before returning.
    m_connection->sync();
}

std::vector<xcb_window_t> XcbUncovering::mustPaint(XcbConnection& connection) const
{
    // What each top-level window shows, front to back; a window manager's frame shows its
    // client's area and decorations, which the server paints again by itself.
    const QList<XcbWindow> tops = XcbWindowList::viewableTopLevels(connection);
    QHash<xcb_window_t, QRegion> shown;
    QRegion above;
    // Reverse order visits the frontmost window first, so `above` holds everything in front and is
    // subtracted: a window half covered by one in front keeps only its other half.
    for (auto top = tops.rbegin(); top != tops.rend(); ++top) {
        shown.insert(top->id, QRegion(top->pixels & connection.rootRect()) - above);
        above += top->pixels;
    }
    std::vector<xcb_window_t> result;
    for (const Client& client : m_clients) {
        // A top level not found gives an empty region from value(), so its client is not waited
        // for.
        if (shown.value(XcbWindowList::topLevelOf(connection, client.id)).intersects(client.area))
            result.push_back(client.id);
    }
    return result;
}

bool XcbUncovering::waitUntilPainted(int quietMs, int limitMs)
{
    std::unique_ptr<XcbDamageWatch> watch;
    std::shared_ptr<XcbConnection> connection;
    {
        std::lock_guard lock(m_mutex);
        // Taken out under the lock so later calls see null and do nothing, while the wait itself
        // runs without the lock.
        watch = std::move(m_watch);
        connection = std::move(m_connection);
    }
    if (!watch || !connection->isConnected())
        return false;
    watch->waitUntilDrawn(m_unmaps, mustPaint(*connection), quietMs, limitMs);
    return true;
}

void XcbUncovering::abandon()
{
    std::lock_guard lock(m_mutex);
    m_watch.reset();
    m_connection.reset();
}
