#include "platform/linux/XcbShmGrabber.h"

#include "platform/linux/XcbError.h"

#include <xcb/shm.h>

#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

// Copies rows into a QImage of our own (the segment is reused) and makes depth-24 pixels
// opaque: X leaves the padding byte undefined, and Qt reads it as alpha.
QImage copyPixels(const uint8_t* source, int width, int height, int sourceStride, uint8_t depth)
{
    const bool hasAlpha = depth == 32;
    QImage image(width, height, hasAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull())
        throw AppError(QStringLiteral("Not enough memory for a %1 × %2 image").arg(width).arg(height));
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(source + size_t(y) * sourceStride);
        auto* out = reinterpret_cast<uint32_t*>(image.scanLine(y));
        if (hasAlpha) {
            std::memcpy(out, in, size_t(width) * 4);
        } else {
            for (int x = 0; x < width; ++x)
                out[x] = in[x] | 0xff000000u;
        }
    }
    return image;
}

} // namespace

XcbShmGrabber::XcbShmGrabber(std::shared_ptr<XcbConnection> connection)
    : m_connection(std::move(connection))
    , m_useShm(m_connection && m_connection->hasShm())
{
}

XcbShmGrabber::~XcbShmGrabber()
{
    releaseSegment();
}

void XcbShmGrabber::releaseSegment()
{
    if (m_segment && m_connection->isConnected())
        xcb_shm_detach(m_connection->get(), m_segment);
    if (m_address)
        shmdt(m_address);
    m_segment = 0;
    m_address = nullptr;
    m_size = 0;
}

bool XcbShmGrabber::ensureSegment(size_t bytes)
{
    if (m_address && m_size >= bytes)
        return true;
    releaseSegment();
    m_shmId = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (m_shmId < 0)
        return false;
    void* address = shmat(m_shmId, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(m_shmId, IPC_RMID, nullptr);
        return false;
    }
    xcb_connection_t* c = m_connection->get();
    const uint32_t segment = xcb_generate_id(c);
    XcbReply<xcb_generic_error_t> error(xcb_request_check(c, xcb_shm_attach_checked(c, segment, uint32_t(m_shmId), 0)));
    // Marked for removal at once: the kernel frees it when both sides have detached, also
    // when this process dies.
    shmctl(m_shmId, IPC_RMID, nullptr);
    if (error) {
        shmdt(address);
        return false;
    }
    m_segment = segment;
    m_address = address;
    m_size = bytes;
    return true;
}

QImage XcbShmGrabber::grab(xcb_drawable_t drawable, const QRect& area, uint8_t depth)
{
    if (!m_connection || !m_connection->isConnected())
        throw XcbError::serverGone();
    if (area.isEmpty())
        throw AppError(QStringLiteral("The area to capture is empty"));
    const size_t bytes = size_t(area.width()) * size_t(area.height()) * 4;
    // A server on another machine cannot see our memory: fall back for good.
    if (m_useShm && !ensureSegment(bytes))
        m_useShm = false;
    if (!m_useShm)
        return grabWithGetImage(drawable, area, depth);

    xcb_connection_t* c = m_connection->get();
    xcb_generic_error_t* rawError = nullptr;
    XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(c,
        xcb_shm_get_image(c, drawable, int16_t(area.x()), int16_t(area.y()), uint16_t(area.width()),
            uint16_t(area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment, 0),
        &rawError));
    XcbReply<xcb_generic_error_t> error(rawError);
    if (!reply)
        throw XcbError::fromReply(*m_connection, error.get());
    if (reply->depth != 24 && reply->depth != 32)
        throw AppError(QStringLiteral("Unsupported display depth %1").arg(reply->depth));
    return copyPixels(static_cast<const uint8_t*>(m_address), area.width(), area.height(), area.width() * 4,
        depth == 32 ? 32 : uint8_t(reply->depth));
}

QImage XcbShmGrabber::grabWithGetImage(xcb_drawable_t drawable, const QRect& area, uint8_t depth)
{
    xcb_connection_t* c = m_connection->get();
    xcb_generic_error_t* rawError = nullptr;
    XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(area.x()), int16_t(area.y()),
            uint16_t(area.width()), uint16_t(area.height()), ~0u),
        &rawError));
    XcbReply<xcb_generic_error_t> error(rawError);
    if (!reply)
        throw XcbError::fromReply(*m_connection, error.get());
    const int length = xcb_get_image_data_length(reply.get());
    if (length < area.width() * area.height() * 4 || (reply->depth != 24 && reply->depth != 32))
        throw AppError(QStringLiteral("Unsupported display depth %1").arg(reply->depth));
    return copyPixels(xcb_get_image_data(reply.get()), area.width(), area.height(), area.width() * 4,
        depth == 32 ? 32 : uint8_t(reply->depth));
}
