#pragma once

#include "platform/LargeImage.h"
#include "platform/linux/XcbConnection.h"
#include "platform/linux/XcbShmSegment.h"

#include <QImage>
#include <QRect>

#include <memory>
#include <mutex>
#include <unordered_map>

// Reads pixels of a window or pixmap through MIT-SHM, reusing one shared segment between
// grabs (a fresh segment per frame costs page faults), with plain GetImage where SHM is
// missing (a remote display). Not thread-safe: one grabber per thread or per stream.
class XcbShmGrabber {
public:
    explicit XcbShmGrabber(std::shared_ptr<XcbConnection> connection);
    XcbShmGrabber(const XcbShmGrabber&) = delete;
    XcbShmGrabber& operator=(const XcbShmGrabber&) = delete;

    // `area` of `drawable` (its own coordinates; it must lie inside the drawable). Depth 24
    // comes back as opaque Format_RGB32 (alpha byte set to 0xff), depth 32 as
    // ARGB32_Premultiplied. Throws AppError when the server refuses or has gone away.
    QImage grab(xcb_drawable_t drawable, const QRect& area, uint8_t depth = 24);

    // Reads `area` of `drawable` into the top-left of `target`, which must hold it, with no
    // allocation: a stream's hot path. An image from sharedImage() of exactly the area's size
    // is filled by the server itself, with no copy; its depth-24 padding byte is then left as
    // the server wrote it (encoders ignore it). Other targets get one copy, made opaque.
    void grabInto(xcb_drawable_t drawable, const QRect& area, QImage& target);

    // A Format_RGB32 image whose pixels are a shared segment of their own, known to the
    // server, for grabInto() to fill directly. Null without SHM. It may outlive the grabber.
    QImage sharedImage(const QSize& size);

    bool usesShm() const { return m_useShm; }
    // Gives back the segment kept between grabs and the memory of the last copied image;
    // the next grab makes them anew.
    void releaseMemory();

private:
    // Segments of the images sharedImage() handed out, by pixel address. Shared with those
    // images: the last of them may go on another thread, after the grabber.
    struct SharedSegments {
        std::mutex mutex;
        std::unordered_map<const void*, const XcbShmSegment*> byAddress;
    };
    struct SharedImageSegment;
    static void releaseSharedImage(void* info);

    // The segment kept between grabs, at least `bytes` large; null when the server cannot
    // share memory with us, which it then never will.
    const XcbShmSegment* keptSegment(size_t bytes);
    XcbReply<xcb_get_image_reply_t> grabWithGetImage(xcb_drawable_t drawable, const QRect& area);

    std::shared_ptr<XcbConnection> m_connection;
    bool m_useShm = false;
    std::unique_ptr<XcbShmSegment> m_segment;
    std::shared_ptr<SharedSegments> m_shared = std::make_shared<SharedSegments>();
    // The memory of grab()'s images: a screen grabbed again reuses it.
    std::shared_ptr<LargeImage::Pool> m_imagePool = std::make_shared<LargeImage::Pool>();
};
