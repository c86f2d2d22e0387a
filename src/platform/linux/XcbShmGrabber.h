#pragma once

#include "platform/linux/XcbConnection.h"

#include <QImage>
#include <QRect>

#include <memory>

// Reads pixels of a window or pixmap through MIT-SHM, reusing one shared segment between
// grabs (a fresh segment per frame costs page faults), with plain GetImage where SHM is
// missing (a remote display). Not thread-safe: one grabber per thread or per stream.
class XcbShmGrabber {
public:
    explicit XcbShmGrabber(std::shared_ptr<XcbConnection> connection);
    ~XcbShmGrabber();
    XcbShmGrabber(const XcbShmGrabber&) = delete;
    XcbShmGrabber& operator=(const XcbShmGrabber&) = delete;

    // `area` of `drawable` (its own coordinates; it must lie inside the drawable). Depth 24
    // comes back as opaque Format_RGB32 (alpha byte set to 0xff), depth 32 as
    // ARGB32_Premultiplied. Throws AppError when the server refuses or has gone away.
    QImage grab(xcb_drawable_t drawable, const QRect& area, uint8_t depth = 24);

    bool usesShm() const { return m_useShm; }

private:
    bool ensureSegment(size_t bytes);
    void releaseSegment();
    QImage grabWithGetImage(xcb_drawable_t drawable, const QRect& area, uint8_t depth);

    std::shared_ptr<XcbConnection> m_connection;
    bool m_useShm = false;
    uint32_t m_segment = 0;
    int m_shmId = -1;
    void* m_address = nullptr;
    size_t m_size = 0;
};
