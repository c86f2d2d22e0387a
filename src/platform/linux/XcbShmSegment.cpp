/*
 * Creates a private SysV segment, maps it here and attaches it on the X server, then has the
 * server write image requests into it. The constructor undoes its own steps on each failure, the
 * destructor detaches on the server while connected and unmaps here, and read() checks the area's
 * size and the reply's depth.
 */
#include "platform/linux/XcbShmSegment.h"

#include "platform/linux/XcbError.h"

#include <xcb/shm.h>

#include <cerrno>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>

XcbShmSegment::XcbShmSegment(std::shared_ptr<XcbConnection> connection, size_t bytes)
    : m_connection(std::move(connection))
    , m_size(bytes)
{
    if (!m_connection || !m_connection->isConnected())
        throw XcbError::serverGone();
    if (!m_connection->hasShm() || bytes == 0)
        throw AppError(QStringLiteral("The X server offers no shared memory"));
    // IPC_PRIVATE always creates a new segment; 0600 lets only this user read and write it.
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        throw AppError(QStringLiteral("No shared memory for %1 bytes: %2")
                           .arg(bytes)
                           .arg(QString::fromLocal8Bit(std::strerror(errno))));
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        const int error = errno;
        // Marking the id for removal keeps a failed mapping from leaving a segment behind.
        shmctl(id, IPC_RMID, nullptr);
        throw AppError(
            QStringLiteral("Shared memory cannot be mapped: %1").arg(QString::fromLocal8Bit(std::strerror(error))));
    }
    xcb_connection_t* c = m_connection->get();
    const uint32_t segment = xcb_generate_id(c);
    XcbReply<xcb_generic_error_t> error(xcb_request_check(c, xcb_shm_attach_checked(c, segment, uint32_t(id), 0)));
    // Marked for removal at once: freed when both sides have detached.
    shmctl(id, IPC_RMID, nullptr);
    if (error || !m_connection->isConnected()) {
        // The local mapping is dropped; the id is already marked for removal, so the kernel frees
        // the memory.
        shmdt(address);
        if (!m_connection->isConnected())
            throw XcbError::serverGone();
        throw AppError(QStringLiteral("The X server cannot share memory with this program"));
    }
    m_id = segment;
    m_address = address;
}

XcbShmSegment::~XcbShmSegment()
{
    // Detaching needs a live connection; the local unmap happens in either case.
    if (m_connection->isConnected()) {
        xcb_shm_detach(m_connection->get(), m_id);
        // The last holder may go on a thread that sends nothing more.
        xcb_flush(m_connection->get());
    }
    shmdt(m_address);
}

uint8_t XcbShmSegment::read(xcb_drawable_t drawable, const QRect& area) const
{
    // Checked before any request: a 640×480 area needs 1,228,800 bytes.
    if (size_t(area.width()) * size_t(area.height()) * 4 > m_size)
        throw AppError(QStringLiteral("The shared memory cannot hold the area to capture"));
    xcb_connection_t* c = m_connection->get();
    xcb_generic_error_t* rawError = nullptr;
    XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(c,
        xcb_shm_get_image(c, drawable, int16_t(area.x()), int16_t(area.y()), uint16_t(area.width()),
            uint16_t(area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_id, 0),
        &rawError));
    XcbReply<xcb_generic_error_t> error(rawError);
    if (!reply)
        throw XcbError::fromReply(*m_connection, error.get());
    // Only depths 24 and 32 are accepted, the two that grab() and copyPixels() handle.
    if (reply->depth != 24 && reply->depth != 32)
        throw XcbError::unsupportedDepth(reply->depth);
    return reply->depth;
}
