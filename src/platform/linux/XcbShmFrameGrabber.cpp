/*
 * Streams frames of a display area or a single window into images the caller owns, over its own X
 * connection. The constructor connects to $DISPLAY and finds the default screen's root. It then
 * attaches one SysV shared-memory segment the size of the whole root, so any clipped area fits. On
 * each frame, grab() asks region() for the current area and has the server write it into the
 * segment. It then copies or scales the result into the target, drawing the XFixes pointer on top
 * when asked. The destructor detaches the segment and disconnects.
 */
#include "platform/linux/XcbShmFrameGrabber.h"

#include "platform/AppError.h"

#include <QPainter>

#include <xcb/xfixes.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// XCB replies are allocated with malloc, so they are freed with std::free; a null pointer means
// the request failed.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> reply(T* pointer)
{
    return Reply<T>(pointer, &std::free);
}

} // namespace

XcbShmFrameGrabber::XcbShmFrameGrabber(const ContentFilter& filter, const StreamConfiguration& configuration)
    : m_filter(filter)
    , m_configuration(configuration)
{
    int screenNumber = 0;
    // A null display name means $DISPLAY; screenNumber receives the default screen.
    m_connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_connection)) {
        // xcb_connect returns a connection object even on failure, and that object still has to be
        // disconnected.
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        throw AppError(QStringLiteral("Could not connect to the X server"));
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // Steps through the setup's list of roots to the default screen's entry.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    m_root = screens.data->root;
    m_rootSize = QSize(screens.data->width_in_pixels, screens.data->height_in_pixels);

    auto shmVersion = reply(xcb_shm_query_version_reply(m_connection, xcb_shm_query_version(m_connection), nullptr));
    if (!shmVersion)
        throw AppError(QStringLiteral("The X server cannot share memory with this program"));
    // Sized for the whole root at four bytes per pixel; e.g. 1920 x 1080 needs 8,294,400 bytes.
    // Only the owner may access it.
    m_shmId = shmget(IPC_PRIVATE, size_t(m_rootSize.width()) * m_rootSize.height() * 4, IPC_CREAT | 0600);
    if (m_shmId < 0)
        throw AppError(QStringLiteral("Could not allocate shared memory for the screen"));
    m_shmData = static_cast<uchar*>(shmat(m_shmId, nullptr, 0));
    m_segment = xcb_generate_id(m_connection);
    // A checked request waits for the server's answer, so a refused attach is known before the
    // segment is marked for removal.
    auto error = reply(xcb_request_check(m_connection, xcb_shm_attach_checked(m_connection, m_segment, m_shmId, 0)));
    // Once both sides are attached the segment goes away with the last of them.
    shmctl(m_shmId, IPC_RMID, nullptr);
    if (error)
        throw AppError(QStringLiteral("The X server cannot share memory with this program"));

    auto fixes
        = reply(xcb_xfixes_query_version_reply(m_connection, xcb_xfixes_query_version(m_connection, 4, 0), nullptr));
    // Requests XFixes 4.0; without it, drawCursor() draws nothing.
    m_hasXfixes = bool(fixes);
}

XcbShmFrameGrabber::~XcbShmFrameGrabber()
{
    if (m_connection) {
        if (m_segment)
            xcb_shm_detach(m_connection, m_segment);
        xcb_disconnect(m_connection);
    }
    // shmat reports failure as (void*)-1, which must not be passed to shmdt.
    if (m_shmData && m_shmData != reinterpret_cast<uchar*>(-1))
        shmdt(m_shmData);
}

QRect XcbShmFrameGrabber::region()
{
    QRect area;
    // The window's size and its origin translated into root coordinates are read again on every
    // frame, so the capture follows moves and resizes.
    if (m_filter.kind == ContentFilter::Kind::window && m_filter.window) {
        const xcb_window_t window = m_filter.window->windowID;
        auto geometry = reply(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
        auto origin = reply(xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr));
        if (!geometry || !origin)
            throw AppError(QStringLiteral("The window was closed"));
        area = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    } else {
        // The display frame is rounded and used directly as pixels, with no scale factor;
        // sourceRect is offset from the display's top-left.
        area = m_filter.display.frame.toRect();
        if (m_configuration.sourceRect)
            area = m_configuration.sourceRect->translated(area.topLeft()).toRect();
    }
    // Clipping to the root keeps the request inside the segment's size.
    return area.intersected(QRect(QPoint(0, 0), m_rootSize));
}

void XcbShmFrameGrabber::grab(QImage& target)
{
    if (xcb_connection_has_error(m_connection))
        throw AppError(QStringLiteral("The connection to the X server was lost"));
    const QRect area = region();
    if (area.isEmpty()) {
        // An area wholly off the root gives a black frame, not an error.
        target.fill(Qt::black);
        return;
    }
    // The all-ones plane mask takes every plane; the server writes into the segment at offset 0.
    auto image = reply(xcb_shm_get_image_reply(m_connection,
        xcb_shm_get_image(m_connection, m_root, int16_t(area.x()), int16_t(area.y()), uint16_t(area.width()),
            uint16_t(area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment, 0),
        nullptr));
    if (!image) {
        // Tells a dropped connection apart from a request the server refused.
        if (xcb_connection_has_error(m_connection))
            throw AppError(QStringLiteral("The connection to the X server was lost"));
        throw AppError(QStringLiteral("Could not read the screen"));
    }
    // Depth 24 comes as 32 bits a pixel with an undefined top byte.
    const QImage source(m_shmData, area.width(), area.height(), area.width() * 4, QImage::Format_RGB32);
    // For equal sizes the rows are copied one by one, since the target's stride may differ from
    // the tightly packed source.
    if (source.size() == target.size()) {
        for (int y = 0; y < source.height(); ++y)
            std::memcpy(target.scanLine(y), source.constScanLine(y), size_t(source.width()) * 4);
        if (m_configuration.showsCursor)
            drawCursor(target, area);
        return;
    }
    // Another size: scaled to fit, centred on black, as a resized window keeps its shape.
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Example: a 1920 x 1080 source in a 1000 x 1000 target fits as 1000 x 562, placed at y =
    // (1000 - 562) / 2 = 219.
    const QSize fitted = source.size().scaled(target.size(), Qt::KeepAspectRatio);
    const QRect placed(QPoint((target.width() - fitted.width()) / 2, (target.height() - fitted.height()) / 2), fitted);
    // The target is filled with black only when the fit leaves bars.
    if (placed != target.rect())
        painter.fillRect(target.rect(), Qt::black);
    painter.drawImage(placed, source);
    painter.end();
    if (m_configuration.showsCursor) {
        // The pointer is drawn at the scale of the content around it.
        QImage full(area.size(), QImage::Format_ARGB32_Premultiplied);
        full.fill(Qt::transparent);
        drawCursor(full, area);
        QPainter overlay(&target);
        overlay.setRenderHint(QPainter::SmoothPixmapTransform);
        overlay.drawImage(placed, full);
    }
}

void XcbShmFrameGrabber::drawCursor(QImage& image, const QRect& region)
{
    if (!m_hasXfixes)
        return;
    auto cursor
        = reply(xcb_xfixes_get_cursor_image_reply(m_connection, xcb_xfixes_get_cursor_image(m_connection), nullptr));
    // With no reply or a zero-width cursor image, there is nothing to draw.
    if (!cursor || cursor->width == 0)
        return;
    // The cursor comes as premultiplied ARGB in 32-bit words.
    const QImage pointer(reinterpret_cast<const uchar*>(xcb_xfixes_get_cursor_image_cursor_image(cursor.get())),
        cursor->width, cursor->height, cursor->width * 4, QImage::Format_ARGB32_Premultiplied);
    // Subtracting the hotspot places the image's corner so that the hotspot lands on the pointer
    // position; subtracting the area's origin makes that position relative to the image.
    const QPoint at(cursor->x - cursor->xhot - region.x(), cursor->y - cursor->yhot - region.y());
    QPainter painter(&image);
    painter.drawImage(at, pointer);
}
