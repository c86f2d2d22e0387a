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
    m_needed.assign(m_windows.size(), false);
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
    m_needed.assign(m_windows.size(), false);
    wait([](uint16_t) { return true; }, quietMs, limitMs);
}

std::vector<xcb_window_t> XcbDamageWatch::waitUntilDrawn(
    const std::vector<unsigned int>& changes, const std::vector<xcb_window_t>& mustDraw, int quietMs, int limitMs)
{
    for (size_t i = 0; i < m_windows.size(); ++i)
        m_needed[i] = std::find(mustDraw.begin(), mustDraw.end(), m_windows[i]) != mustDraw.end();
    // An event carries the sequence number of the last request of ours the server had
    // carried out: one generated while it carried out a change carries that request's own,
    // and drawing by other clients, held off by the grab until our next request, a later
    // one. Drawing from before the first change is no answer to it either.
    const auto newer = [](uint16_t sequence, unsigned int than) { return int16_t(uint16_t(sequence - than)) > 0; };
    const auto counts = [&changes, &newer](uint16_t sequence) {
        return !changes.empty() && newer(sequence, changes.front())
            && std::none_of(
                changes.begin(), changes.end(), [&](unsigned int change) { return uint16_t(change) == sequence; });
    };
    wait(counts, quietMs, limitMs);
    std::vector<xcb_window_t> undrawn;
    for (size_t i = 0; i < m_windows.size(); ++i) {
        if (m_needed[i] && !m_drawn[i])
            undrawn.push_back(m_windows[i]);
    }
    return undrawn;
}

template <typename Counts> void XcbDamageWatch::wait(Counts counts, int quietMs, int limitMs)
{
    if (m_damages.empty())
        return;
    using Clock = std::chrono::steady_clock;
    xcb_connection_t* c = m_connection->get();
    const uint8_t damageNotify = m_connection->damageEventBase() + XCB_DAMAGE_NOTIFY;
    const auto limit = Clock::now() + std::chrono::milliseconds(limitMs);
    auto quietUntil = Clock::now() + std::chrono::milliseconds(quietMs);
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
        bool drawn = true;
        for (size_t i = 0; i < m_drawn.size(); ++i)
            drawn = drawn && (m_drawn[i] || !m_needed[i]);
        if (now >= limit || (drawn && now >= quietUntil))
            return;
        const auto until = drawn ? std::min(quietUntil, limit) : limit;
        pollfd p { xcb_get_file_descriptor(c), POLLIN, 0 };
        poll(&p, 1, int(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()) + 1);
    }
}
