#include "platform/linux/XcbScreenSnapshot.h"

#include "platform/linux/XcbError.h"

#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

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
    if (m_segment && m_connection->isConnected())
        xcb_shm_detach(m_connection->get(), m_segment);
    if (m_address)
        shmdt(m_address);
    m_segment = 0;
    m_address = nullptr;
    m_size = 0;
}

bool XcbScreenSnapshot::ensureSegment(size_t bytes)
{
    if (m_address && m_size >= bytes)
        return true;
    release();
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    xcb_connection_t* c = m_connection->get();
    const uint32_t segment = xcb_generate_id(c);
    XcbReply<xcb_generic_error_t> error(xcb_request_check(c, xcb_shm_attach_checked(c, segment, uint32_t(id), 0)));
    // Freed by the kernel once both sides have detached, also when either side dies.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        shmdt(address);
        return false;
    }
    m_segment = segment;
    m_address = address;
    m_size = bytes;
    return true;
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
            uint16_t(area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment, 0),
        &rawError));
    XcbReply<xcb_generic_error_t> error(rawError);
    if (!reply)
        throw XcbError::fromReply(*m_connection, error.get());
    if (reply->depth != 24)
        throw AppError(QStringLiteral("Unsupported display depth %1").arg(reply->depth));
    // RGB32 ignores the padding byte X leaves undefined.
    auto* keeper = new std::shared_ptr<const XcbScreenSnapshot>(shared_from_this());
    return QImage(
        static_cast<const uchar*>(m_address), area.width(), area.height(), area.width() * 4, QImage::Format_RGB32,
        [](void* info) { delete static_cast<std::shared_ptr<const XcbScreenSnapshot>*>(info); }, keeper);
}
