#pragma once

#include "platform/linux/XcbConnection.h"

#include <memory>
#include <vector>

// Waits until windows have finished repainting. A window that Composite has just
// redirected owns a fresh pixmap that holds only its background until its client answers
// the Expose, and a client that has not begun to paint sends no damage at all: a quiet
// moment alone does not mean painted.
class XcbDamageWatch {
public:
    // Starts watching; does nothing without the DAMAGE extension.
    XcbDamageWatch(std::shared_ptr<XcbConnection> connection, const std::vector<xcb_window_t>& windows);
    ~XcbDamageWatch();
    XcbDamageWatch(const XcbDamageWatch&) = delete;
    XcbDamageWatch& operator=(const XcbDamageWatch&) = delete;

    // Returns once no window has been drawn to for `quietMs`, or after `limitMs` in all.
    void waitUntilQuiet(int quietMs = 40, int limitMs = 400);
    // Returns once each of `mustDraw` (watched windows) has been drawn to after `changes`,
    // requests of this connection that made the server expose windows (a redirect, an
    // unmap), and no watched window for `quietMs` since; or after `limitMs` in all. Gives
    // those of `mustDraw` that nothing drew to. What the server drew itself while carrying
    // out one of the requests (the backgrounds of the windows it exposed) does not count:
    // that is no client's answer. Each request must have been sent with the server grabbed
    // (so no other client's drawing is carried out among them), and this called after a
    // round trip that followed them.
    std::vector<xcb_window_t> waitUntilDrawn(const std::vector<unsigned int>& changes,
        const std::vector<xcb_window_t>& mustDraw, int quietMs = 40, int limitMs = 1000);

private:
    // Reads damage (what `counts` accepts of it) until no window has been drawn to for
    // `quietMs` and each of `m_drawn` marked as needed has been; or until the limit passes.
    template <typename Counts> void wait(Counts counts, int quietMs, int limitMs);

    std::shared_ptr<XcbConnection> m_connection;
    std::vector<uint32_t> m_damages;
    std::vector<xcb_window_t> m_windows;
    std::vector<bool> m_needed;
    std::vector<bool> m_drawn;
};
