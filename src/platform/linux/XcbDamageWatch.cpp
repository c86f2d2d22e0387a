#include "platform/linux/XcbDamageWatch.h"

#include <xcb/damage.h>

#include <chrono>
#include <poll.h>

XcbDamageWatch::XcbDamageWatch(std::shared_ptr<XcbConnection> connection, const std::vector<xcb_window_t>& windows)
    : m_connection(std::move(connection))
{
    if (!m_connection->hasDamage() || !m_connection->isConnected())
        return;
    xcb_connection_t* c = m_connection->get();
    for (xcb_window_t window : windows) {
        const uint32_t damage = xcb_generate_id(c);
        xcb_damage_create(c, damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        m_damages.push_back(damage);
    }
    xcb_flush(c);
}

XcbDamageWatch::~XcbDamageWatch()
{
    if (!m_connection->isConnected())
        return;
    for (uint32_t damage : m_damages)
        xcb_damage_destroy(m_connection->get(), damage);
    xcb_flush(m_connection->get());
}

void XcbDamageWatch::waitUntilQuiet(int quietMs, int limitMs)
{
    if (m_damages.empty())
        return;
    using Clock = std::chrono::steady_clock;
    xcb_connection_t* c = m_connection->get();
    const uint8_t damageNotify = m_connection->damageEventBase() + XCB_DAMAGE_NOTIFY;
    const auto limit = Clock::now() + std::chrono::milliseconds(limitMs);
    auto quietUntil = Clock::now() + std::chrono::milliseconds(quietMs);
    m_connection->sync();
    while (m_connection->isConnected()) {
        // Our own connection only receives the events asked for here (and errors of
        // unchecked requests), so draining it loses nothing.
        while (XcbReply<xcb_generic_event_t> event { xcb_poll_for_event(c) }) {
            if ((event->response_type & 0x7f) == damageNotify) {
                const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event.get());
                xcb_damage_subtract(c, notify->damage, XCB_NONE, XCB_NONE);
                quietUntil = Clock::now() + std::chrono::milliseconds(quietMs);
            }
        }
        xcb_flush(c);
        const auto now = Clock::now();
        const auto until = std::min(quietUntil, limit);
        if (now >= until)
            return;
        pollfd p { xcb_get_file_descriptor(c), POLLIN, 0 };
        poll(&p, 1, int(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()) + 1);
    }
}
