#pragma once

#include "platform/linux/XcbConnection.h"

#include <memory>
#include <vector>

// Waits until windows have finished repainting. A window that Composite has just
// redirected owns a fresh pixmap whose hidden parts are filled only when its client
// answers the Expose: reading it before that gives stale pixels.
class XcbDamageWatch {
public:
    // Starts watching; does nothing without the DAMAGE extension.
    XcbDamageWatch(std::shared_ptr<XcbConnection> connection, const std::vector<xcb_window_t>& windows);
    ~XcbDamageWatch();
    XcbDamageWatch(const XcbDamageWatch&) = delete;
    XcbDamageWatch& operator=(const XcbDamageWatch&) = delete;

    // Returns once no window has been drawn to for `quietMs`, or after `limitMs` in all.
    void waitUntilQuiet(int quietMs = 40, int limitMs = 400);

private:
    std::shared_ptr<XcbConnection> m_connection;
    std::vector<uint32_t> m_damages;
};
