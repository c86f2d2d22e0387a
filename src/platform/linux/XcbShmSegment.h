#pragma once

#include "platform/linux/XcbConnection.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// A SysV shared-memory segment mapped here and attached on the X server, so the server can
// write pixels straight into our memory.
struct XcbShmSegment {
    uint32_t segment = 0;
    void* address = nullptr;
    size_t size = 0;

    // Nothing when the memory cannot be had or the server refuses it (a remote display).
    // The kernel frees the memory once both sides have detached, also when either side dies.
    static std::optional<XcbShmSegment> attach(XcbConnection& connection, size_t bytes);
    // Detaches on the server (while it is still there) and unmaps here.
    void detach(XcbConnection& connection) const;
};
