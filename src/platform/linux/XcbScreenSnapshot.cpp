/*
 * Grabs a root-window area into one reused shared-memory segment and wraps it as a QImage without
 * copying. The image's cleanup function owns a shared_ptr to the snapshot, so the segment stays
 * mapped as long as any image taken from it exists.
 */
#include "platform/linux/XcbScreenSnapshot.h"

#include "platform/linux/XcbError.h"

XcbScreenSnapshot::XcbScreenSnapshot(std::shared_ptr<XcbConnection> connection)
    : m_connection(std::move(connection))
{
}

QImage XcbScreenSnapshot::take(const QRect& area)
{
    if (!m_connection->isConnected())
        throw XcbError::serverGone();
    if (area.isEmpty() || !m_connection->hasShm())
        throw AppError(QStringLiteral("The screen cannot be read through shared memory"));
    // Four bytes per pixel; e.g. 3840 x 2160 needs 33,177,600 bytes.
    const size_t bytes = size_t(area.width()) * size_t(area.height()) * 4;
    if (!m_segment || m_segment->size() < bytes) {
        // The old segment goes first: two 4K buffers at once is memory for nothing.
        m_segment.reset();
        m_segment = std::make_unique<XcbShmSegment>(m_connection, bytes);
    }
    // read() returns the depth of the stored pixels; only 24 is accepted, since the image below
    // reads them as 32-bit words.
    const uint8_t depth = m_segment->read(m_connection->root(), area);
    if (depth != 24)
        throw AppError(QStringLiteral("Unsupported display depth %1").arg(depth));
    // RGB32 ignores the padding byte X leaves undefined.
    auto* keeper = new std::shared_ptr<const XcbScreenSnapshot>(shared_from_this());
    return QImage(
        static_cast<const uchar*>(m_segment->address()), area.width(), area.height(), area.width() * 4,
        QImage::Format_RGB32, [](void* info) { delete static_cast<std::shared_ptr<const XcbScreenSnapshot>*>(info); },
        keeper);
}
