#pragma once

#include "platform/linux/XcbConnection.h"

#include <QRect>

#include <cstddef>
#include <cstdint>
#include <memory>

// A SysV shared-memory segment mapped here and attached on the X server, so the server can
// write pixels straight into our memory. Owns both sides: the destructor detaches on the
// server (while it is still there) and unmaps here. The kernel frees the memory once both
// sides have detached, also when either side dies. May be destroyed on any thread.
class XcbShmSegment {
public:
    // Throws AppError when the memory cannot be had or the server refuses it (a remote
    // display, or no MIT-SHM at all).
    XcbShmSegment(std::shared_ptr<XcbConnection> connection, size_t bytes);
    ~XcbShmSegment();
    XcbShmSegment(const XcbShmSegment&) = delete;
    XcbShmSegment& operator=(const XcbShmSegment&) = delete;

    void* address() const { return m_address; }
    size_t size() const { return m_size; }

    // Has the server write `area` of `drawable` (its own coordinates) into the start of the
    // segment, which must hold it; gives the depth it wrote (24 or 32). Throws AppError when
    // the server refuses, has gone away or answers in another depth.
    uint8_t read(xcb_drawable_t drawable, const QRect& area) const;

private:
    std::shared_ptr<XcbConnection> m_connection;
    uint32_t m_id = 0;
    void* m_address = nullptr;
    size_t m_size = 0;
};
