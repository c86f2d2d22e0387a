#include "platform/linux/XcbShmSegment.h"

#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

std::optional<XcbShmSegment> XcbShmSegment::attach(XcbConnection& connection, size_t bytes)
{
    if (!connection.isConnected())
        return std::nullopt;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return std::nullopt;
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return std::nullopt;
    }
    xcb_connection_t* c = connection.get();
    const uint32_t segment = xcb_generate_id(c);
    XcbReply<xcb_generic_error_t> error(xcb_request_check(c, xcb_shm_attach_checked(c, segment, uint32_t(id), 0)));
    // Marked for removal at once: freed when both sides have detached.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        shmdt(address);
        return std::nullopt;
    }
    return XcbShmSegment { segment, address, bytes };
}

void XcbShmSegment::detach(XcbConnection& connection) const
{
    if (segment && connection.isConnected())
        xcb_shm_detach(connection.get(), segment);
    if (address)
        shmdt(address);
}
