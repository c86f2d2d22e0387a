/*
 * Lists the screen's monitors through RandR GetMonitors, putting the primary one first, and falls
 * back to the whole root as one monitor named "screen" whose id is the root window's id.
 */
#include "platform/linux/XcbMonitors.h"

#include <xcb/randr.h>

QList<XcbMonitor> XcbMonitors::list(XcbConnection& connection)
{
    QList<XcbMonitor> monitors;
    if (!connection.isConnected())
        return monitors;
    xcb_connection_t* c = connection.get();
    if (connection.hasRandrMonitors()) {
        XcbReply<xcb_randr_get_monitors_reply_t> r(
            xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, connection.root(), 1), nullptr));
        if (r) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(r.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t* m = it.data;
                XcbMonitor monitor { m->name, connection.atomName(m->name), QRect(m->x, m->y, m->width, m->height),
                    bool(m->primary) };
                // Prepending moves a primary monitor ahead of the others; should the server mark
                // more than one, the last one seen ends up first.
                if (monitor.primary)
                    monitors.prepend(monitor);
                else
                    monitors.append(monitor);
            }
        }
    }
    // The fallback covers no RandR monitors support, no reply, and a reply with zero monitors
    // alike.
    if (monitors.isEmpty())
        monitors.append(XcbMonitor { connection.root(), QStringLiteral("screen"), connection.rootRect(), true });
    return monitors;
}
