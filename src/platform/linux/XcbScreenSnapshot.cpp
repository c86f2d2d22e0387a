#include "platform/linux/XcbScreenSnapshot.h"

#include "platform/linux/XcbError.h"

#include <xcb/shm.h>

XcbScreenSnapshot::XcbScreenSnapshot(std::shared_ptr<XcbConnection> connection)
    : m_connection(std::move(connection))
{
}

XcbScreenSnapshot::~XcbScreenSnapshot()
{
    release();
}

void XcbScreenSnapshot::release()
{
    if (m_segment)
        m_segment->detach(*m_connection);
    m_segment.reset();
}

bool XcbScreenSnapshot::ensureSegment(size_t bytes)
{
    if (m_segment && m_segment->size >= bytes)
        return true;
    release();
    m_segment = XcbShmSegment::attach(*m_connection, bytes);
    return m_segment.has_value();
}

QImage XcbScreenSnapshot::take(const QRect& area)
{
    if (!m_connection->isConnected())
        throw XcbError::serverGone();
    if (area.isEmpty() || !m_connection->hasShm())
        throw AppError(QStringLiteral("The screen cannot be read through shared memory"));
    const size_t bytes = size_t(area.width()) * size_t(area.height()) * 4;
    if (!ensureSegment(bytes))
        throw AppError(QStringLiteral("No shared memory for a picture of the screen"));

    xcb_connection_t* c = m_connection->get();
    xcb_generic_error_t* rawError = nullptr;
    XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(c,
        xcb_shm_get_image(c, m_connection->root(), int16_t(area.x()), int16_t(area.y()), uint16_t(area.width()),
            uint16_t(area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment->segment, 0),
        &rawError));
    XcbReply<xcb_generic_error_t> error(rawError);
    if (!reply)
        throw XcbError::fromReply(*m_connection, error.get());
    if (reply->depth != 24)
        throw AppError(QStringLiteral("Unsupported display depth %1").arg(reply->depth));
    // RGB32 ignores the padding byte X leaves undefined.
    auto* keeper = new std::shared_ptr<const XcbScreenSnapshot>(shared_from_this());
    return QImage(
        static_cast<const uchar*>(m_segment->address), area.width(), area.height(), area.width() * 4,
        QImage::Format_RGB32, [](void* info) { delete static_cast<std::shared_ptr<const XcbScreenSnapshot>*>(info); },
        keeper);
}
