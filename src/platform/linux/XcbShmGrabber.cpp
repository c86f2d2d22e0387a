/*
 * Reads rectangles of X drawables into QImages, by MIT-SHM where the server shares memory and by
 * GetImage otherwise. grab() and grabInto() both ask keptSegment() for one segment that is reused
 * while it is large enough, or null once SHM has failed; copyPixels() then copies out of the
 * segment or the GetImage reply. sharedImage() instead wraps a segment of its own in a QImage and
 * records it in a map that releaseSharedImage() also uses, so grabInto() can recognise such a
 * target by its pixel address and have the server write into it with no copy. The map sits behind
 * a shared pointer and a mutex because those images may be freed on another thread after the
 * grabber.
 */
#include "platform/linux/XcbShmGrabber.h"

#include "platform/linux/XcbError.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Copies rows into `target` (reused, or fresh) and makes depth-24 pixels opaque: X leaves
// the padding byte undefined, and Qt reads it as alpha.
void copyPixels(const uint8_t* source, const QSize& size, int sourceStride, uint8_t depth, QImage& target)
{
    // Rows are read at sourceStride and written at the target's own scanLine, so only the top-left
    // size.width() × size.height() pixels of a larger target change.
    for (int y = 0; y < size.height(); ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(source + size_t(y) * sourceStride);
        auto* out = reinterpret_cast<uint32_t*>(target.scanLine(y));
        if (depth == 32) {
            std::memcpy(out, in, size_t(size.width()) * 4);
        } else {
            // Depth 24 forces the top byte of each 32-bit pixel to 0xff: 0x00123456 becomes
            // 0xff123456.
            for (int x = 0; x < size.width(); ++x)
                out[x] = in[x] | 0xff000000u;
        }
    }
}

// The source is packed with no row padding (stride width × 4). Depth 32 gives premultiplied ARGB,
// any other depth RGB32, and the pixels come from the pool.
QImage copiedImage(
    const uint8_t* source, const QSize& size, uint8_t depth, const std::shared_ptr<LargeImage::Pool>& pool)
{
    QImage image = LargeImage::uninitialized(
        size.width(), size.height(), depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32, pool);
    if (image.isNull())
        throw AppError(QStringLiteral("Not enough memory for a %1 × %2 image").arg(size.width()).arg(size.height()));
    copyPixels(source, size, size.width() * 4, depth, image);
    return image;
}

} // namespace

// Holds the segment behind one sharedImage() together with a reference to the shared map, so
// releaseSharedImage() can unregister it even after the grabber is gone.
struct XcbShmGrabber::SharedImageSegment {
    std::shared_ptr<SharedSegments> segments;
    XcbShmSegment segment;
};

XcbShmGrabber::XcbShmGrabber(std::shared_ptr<XcbConnection> connection)
    : m_connection(std::move(connection))
    , m_useShm(m_connection && m_connection->hasShm())
{
}

void XcbShmGrabber::releaseMemory()
{
    // The kept segment is detached and unmapped now; keptSegment() makes a new one on the next
    // grab. Images from sharedImage() own their segments and are not touched.
    m_segment.reset();
    m_imagePool->clear();
}

const XcbShmSegment* XcbShmGrabber::keptSegment(size_t bytes)
{
    // Once false, m_useShm stays false for this grabber: nothing here sets it back to true.
    if (!m_useShm)
        return nullptr;
    // A 1920×1080 grab makes an 8,294,400-byte segment; a later 800×600 grab (1,920,000 bytes)
    // reuses it, while any larger area replaces it.
    if (m_segment && m_segment->size() >= bytes)
        return m_segment.get();
    // The old segment is given back before the new one is made, so the two are never held
    // together.
    m_segment.reset();
    try {
        m_segment = std::make_unique<XcbShmSegment>(m_connection, bytes);
    } catch (const AppError&) {
        // A server on another machine cannot see our memory: plain requests from now on.
        m_useShm = false;
    }
    // After a failure m_segment is null, so callers fall back to GetImage.
    return m_segment.get();
}

QImage XcbShmGrabber::grab(xcb_drawable_t drawable, const QRect& area, uint8_t depth)
{
    if (!m_connection || !m_connection->isConnected())
        throw XcbError::serverGone();
    if (area.isEmpty())
        throw AppError(QStringLiteral("The area to capture is empty"));
    const XcbShmSegment* segment = keptSegment(size_t(area.width()) * size_t(area.height()) * 4);
    if (!segment) {
        const XcbReply<xcb_get_image_reply_t> reply = grabWithGetImage(drawable, area);
        // A caller's depth of 32 wins over the reply, keeping alpha; otherwise the reply's depth,
        // already checked to be 24 or 32, chooses the format. The reply owns its data, so the copy
        // must happen before it is freed.
        return copiedImage(xcb_get_image_data(reply.get()), area.size(), depth == 32 ? 32 : reply->depth, m_imagePool);
    }
    // The kept segment is reused by the next grab, so its pixels are copied out before returning.
    const uint8_t replyDepth = segment->read(drawable, area);
    return copiedImage(
        static_cast<const uint8_t*>(segment->address()), area.size(), depth == 32 ? 32 : replyDepth, m_imagePool);
}

void XcbShmGrabber::grabInto(xcb_drawable_t drawable, const QRect& area, QImage& target)
{
    if (!m_connection || !m_connection->isConnected())
        throw XcbError::serverGone();
    if (area.isEmpty())
        throw AppError(QStringLiteral("The area to capture is empty"));
    if (target.depth() != 32 || target.width() < area.width() || target.height() < area.height())
        throw AppError(QStringLiteral("The image cannot hold the area to capture"));
    // Zero-copy only for an exact size match and a target whose pixel data no other QImage shares,
    // so the server's writes change no one else's image.
    if (m_useShm && area.size() == target.size() && target.isDetached()) {
        const XcbShmSegment* own = nullptr;
        {
            // The lock is held just for the lookup; releaseSharedImage() may run at the same time
            // on another thread.
            std::lock_guard lock(m_shared->mutex);
            const auto found = m_shared->byAddress.find(target.constBits());
            if (found != m_shared->byAddress.end())
                own = found->second;
        }
        // The target holds its segment alive while we write into it.
        if (own) {
            // The server writes straight into the target; the depth it reports is not used, and
            // the padding byte stays as written.
            own->read(drawable, area);
            return;
        }
    }
    const XcbShmSegment* segment = keptSegment(size_t(area.width()) * size_t(area.height()) * 4);
    if (!segment) {
        const XcbReply<xcb_get_image_reply_t> reply = grabWithGetImage(drawable, area);
        copyPixels(xcb_get_image_data(reply.get()), area.size(), area.width() * 4, reply->depth, target);
        return;
    }
    const uint8_t replyDepth = segment->read(drawable, area);
    copyPixels(static_cast<const uint8_t*>(segment->address()), area.size(), area.width() * 4, replyDepth, target);
}

QImage XcbShmGrabber::sharedImage(const QSize& size)
{
    // A null image tells the caller to use an ordinary target, which grabInto() fills by copying.
    if (!m_useShm || size.isEmpty() || !m_connection->isConnected())
        return {};
    const size_t bytes = size_t(size.width()) * size_t(size.height()) * 4;
    std::unique_ptr<SharedImageSegment> info;
    try {
        // A refused segment gives a null image here but leaves m_useShm as it is.
        info.reset(new SharedImageSegment { m_shared, XcbShmSegment(m_connection, bytes) });
    } catch (const AppError&) {
        return {};
    }
    void* address = info->segment.address();
    // Pool buffers are filled at frame rate: faulting their pages in now, in one call, is far
    // cheaper than page by page during the first frames.
    if (madvise(address, bytes, MADV_POPULATE_WRITE) != 0) {
        // When madvise fails, writing one byte per page faults each page in; volatile keeps those
        // writes, and 4096 is used when the page size cannot be read.
        const long page = sysconf(_SC_PAGESIZE);
        for (size_t offset = 0; offset < bytes; offset += size_t(page > 0 ? page : 4096))
            static_cast<volatile uchar*>(address)[offset] = 0;
    }
    {
        std::lock_guard lock(m_shared->mutex);
        // Registered before the image is handed out, so grabInto() can find it from the first
        // frame.
        m_shared->byAddress[address] = &info->segment;
    }
    QImage image(static_cast<uchar*>(address), size.width(), size.height(), size.width() * 4, QImage::Format_RGB32,
        &XcbShmGrabber::releaseSharedImage, info.get());
    if (image.isNull()) {
        // releaseSharedImage() is called by hand here to unregister and free the segment.
        releaseSharedImage(info.release());
        return {};
    }
    // From here the QImage's cleanup function owns info.
    info.release();
    return image;
}

void XcbShmGrabber::releaseSharedImage(void* info)
{
    // Declared before the lock, so the segment is destroyed after the lock is released and after
    // its address has left the map.
    std::unique_ptr<SharedImageSegment> owned(static_cast<SharedImageSegment*>(info));
    std::lock_guard lock(owned->segments->mutex);
    owned->segments->byAddress.erase(owned->segment.address());
}

XcbReply<xcb_get_image_reply_t> XcbShmGrabber::grabWithGetImage(xcb_drawable_t drawable, const QRect& area)
{
    xcb_connection_t* c = m_connection->get();
    xcb_generic_error_t* rawError = nullptr;
    XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(area.x()), int16_t(area.y()),
            uint16_t(area.width()), uint16_t(area.height()), ~0u),
        &rawError));
    // Wrapped so the error is freed on every path, also when a reply came back.
    XcbReply<xcb_generic_error_t> error(rawError);
    if (!reply)
        throw XcbError::fromReply(*m_connection, error.get());
    const int length = xcb_get_image_data_length(reply.get());
    // A 100×50 area needs at least 20,000 bytes of reply data; shorter replies and depths other
    // than 24 or 32 are rejected.
    if (length < area.width() * area.height() * 4 || (reply->depth != 24 && reply->depth != 32))
        throw XcbError::unsupportedDepth(reply->depth);
    return reply;
}
