#include "platform/linux/XcbDamageWatch.h"

#include <xcb/damage.h>

#include <algorithm>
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
        // Every drawing is reported, whether or not its area was damaged already: the
        // server's own background fill must not hide the client's first paint after it.
        xcb_damage_create(c, damage, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        m_damages.push_back(damage);
        m_windows.push_back(window);
    }
    m_drawn.assign(m_windows.size(), false);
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
    m_connection->sync();
    wait(std::nullopt, false, quietMs, limitMs);
}

std::vector<xcb_window_t> XcbDamageWatch::waitUntilDrawn(unsigned int change, int quietMs, int limitMs)
{
    wait(change, true, quietMs, limitMs);
    std::vector<xcb_window_t> undrawn;
    for (size_t i = 0; i < m_windows.size(); ++i) {
        if (!m_drawn[i])
            undrawn.push_back(m_windows[i]);
    }
    return undrawn;
}

void XcbDamageWatch::wait(std::optional<unsigned int> change, bool everyWindow, int quietMs, int limitMs)
{
    if (m_damages.empty())
        return;
    using Clock = std::chrono::steady_clock;
    xcb_connection_t* c = m_connection->get();
    const uint8_t damageNotify = m_connection->damageEventBase() + XCB_DAMAGE_NOTIFY;
    const auto limit = Clock::now() + std::chrono::milliseconds(limitMs);
    auto quietUntil = Clock::now() + std::chrono::milliseconds(quietMs);
    // An event carries the sequence number of the last request of ours the server had
    // carried out: one generated while it carried out `change` carries that request's own,
    // and drawing by other clients, held off by the grab until our next request, a later one.
    const auto counts
        = [change](uint16_t sequence) { return !change || int16_t(uint16_t(sequence - uint16_t(*change))) > 0; };
    while (m_connection->isConnected()) {
        // Our own connection only receives the events asked for here (and errors of
        // unchecked requests), so draining it loses nothing.
        while (XcbReply<xcb_generic_event_t> event { xcb_poll_for_event(c) }) {
            if ((event->response_type & 0x7f) != damageNotify)
                continue;
            const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event.get());
            if (!counts(notify->sequence))
                continue;
            const auto it = std::find(m_damages.begin(), m_damages.end(), notify->damage);
            if (it != m_damages.end())
                m_drawn[size_t(it - m_damages.begin())] = true;
            quietUntil = Clock::now() + std::chrono::milliseconds(quietMs);
        }
        const auto now = Clock::now();
        const bool drawn = !everyWindow || std::all_of(m_drawn.begin(), m_drawn.end(), [](bool each) { return each; });
        if (now >= limit || (drawn && now >= quietUntil))
            return;
        const auto until = drawn ? std::min(quietUntil, limit) : limit;
        pollfd p { xcb_get_file_descriptor(c), POLLIN, 0 };
        poll(&p, 1, int(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()) + 1);
    }
}
