#pragma once

#include "platform/linux/XcbConnection.h"

#include <memory>
#include <optional>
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
    // Returns once every window has been drawn to after request `change` of this connection
    // (a redirect) and none for `quietMs` since, or after `limitMs` in all; gives the windows
    // that nothing drew to by then. What the server drew itself while carrying the request
    // out (the backgrounds of the windows it exposed) does not count: that is no client's
    // answer. The request must have been sent with the server grabbed, and this called after
    // a round trip that followed it.
    std::vector<xcb_window_t> waitUntilDrawn(unsigned int change, int quietMs = 40, int limitMs = 1000);

private:
    // Reads damage (after `change` only, when given) until no window has been drawn to for
    // `quietMs` and, when `everyWindow`, each has been drawn to; or until the limit passes.
    void wait(std::optional<unsigned int> change, bool everyWindow, int quietMs, int limitMs);

    std::shared_ptr<XcbConnection> m_connection;
    std::vector<uint32_t> m_damages;
    std::vector<xcb_window_t> m_windows;
    std::vector<bool> m_drawn;
};
