#pragma once

#include "platform/linux/XcbConnection.h"
#include "platform/linux/XcbShmSegment.h"

#include <QImage>
#include <QRect>

#include <memory>

// A picture of part of the screen held in a shared-memory segment that stays mapped from
// one picture to the next. The overlay takes one each time it appears, and a fresh 33 MB
// buffer per 4K picture costs far more in page faults than the grab itself; a segment
// that is already touched costs nothing. Main thread only.
class XcbScreenSnapshot : public std::enable_shared_from_this<XcbScreenSnapshot> {
public:
    explicit XcbScreenSnapshot(std::shared_ptr<XcbConnection> connection);
    XcbScreenSnapshot(const XcbScreenSnapshot&) = delete;
    XcbScreenSnapshot& operator=(const XcbScreenSnapshot&) = delete;

    // `area` of the root window, as an opaque image that reads the segment itself and keeps
    // it alive: it shows this picture until the next take(). Throws AppError when the server
    // has no shared memory for us or refuses. Only for snapshots owned by a shared_ptr.
    QImage take(const QRect& area);

private:
    std::shared_ptr<XcbConnection> m_connection;
    // Grows when a larger picture is asked for; never shrinks.
    std::unique_ptr<XcbShmSegment> m_segment;
};
