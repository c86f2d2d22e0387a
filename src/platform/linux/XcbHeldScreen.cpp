/*
 * Keeps a snapshot of the root window in a server-side pixmap with a Render picture over it.
 * hold() makes or reuses the pixmap, blacks out what the area does not cover and copies the root
 * into it; copy() refreshes part of it from the root as it shows now; image() reads it back to the
 * client; release() frees both objects. hold() must come first, since copy() and image() do
 * nothing until a pixmap exists, and release() needs the connection that made them.
 */
#include "platform/linux/XcbHeldScreen.h"

#include "platform/linux/XcbConnection.h"
#include "platform/linux/XcbRenderFill.h"

void XcbHeldScreen::hold(xcb_connection_t* c, const xcb_screen_t& rootScreen, xcb_render_pictformat_t rootFormat,
    const QSize& pixels, const QRect& area)
{
    const xcb_window_t root = rootScreen.root;
    // The pixmap is reused while the size matches; otherwise the old objects are freed before new
    // ones are made.
    if (m_pixmap == XCB_NONE || m_size != pixels) {
        release(c);
        m_pixmap = xcb_generate_id(c);
        xcb_create_pixmap(
            c, rootScreen.root_depth, m_pixmap, root, uint16_t(pixels.width()), uint16_t(pixels.height()));
        m_picture = xcb_generate_id(c);
        xcb_render_create_picture(c, m_picture, m_pixmap, rootFormat, 0, nullptr);
        m_size = pixels;
    }
    // What lies outside the screen's area on the root (a monitor at its edge) stays black.
    const QRect copied = QRect(QPoint(0, 0), pixels) & QRect(QPoint(0, 0), area.size());
    if (copied != QRect(QPoint(0, 0), pixels))
        XcbRenderFill::fill(c, XCB_RENDER_PICT_OP_SRC, m_picture, Qt::black, QRegion(QRect(QPoint(0, 0), pixels)));
    if (!copied.isEmpty())
        copy(c, rootScreen, rootFormat, QRect(area.topLeft(), copied.size()), QPoint(0, 0));
}

void XcbHeldScreen::copy(xcb_connection_t* c, const xcb_screen_t& rootScreen, xcb_render_pictformat_t rootFormat,
    const QRect& area, const QPoint& at)
{
    // Clipped to the held pixels. Example: at (-50, 0) with a 200-wide area gives a target at x 0,
    // 150 wide, and `from` moves right by 50 so the same root pixels stay aligned.
    const QRect target = QRect(at, area.size()) & QRect(QPoint(0, 0), m_size);
    if (m_picture == XCB_NONE || target.isEmpty())
        return;
    const QPoint from = area.topLeft() + (target.topLeft() - at);
    // Every window on the root as it shows now, not only the root's own background.
    const uint32_t includeInferiors = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
    // A temporary picture over the root is made and freed for each copy.
    const xcb_render_picture_t rootPicture = xcb_generate_id(c);
    xcb_render_create_picture(
        c, rootPicture, rootScreen.root, rootFormat, XCB_RENDER_CP_SUBWINDOW_MODE, &includeInferiors);
    // PICT_OP_SRC replaces the held pixels outright instead of blending over them.
    xcb_render_composite(c, XCB_RENDER_PICT_OP_SRC, rootPicture, XCB_NONE, m_picture, int16_t(from.x()),
        int16_t(from.y()), 0, 0, int16_t(target.x()), int16_t(target.y()), uint16_t(target.width()),
        uint16_t(target.height()));
    xcb_render_free_picture(c, rootPicture);
}

QImage XcbHeldScreen::image(xcb_connection_t* c, const xcb_screen_t& rootScreen) const
{
    // The root's depth of 24 comes as 32 bits a pixel, the layout of RGB32.
    if (m_pixmap == XCB_NONE || rootScreen.root_depth != 24)
        return {};
    const QSize size = m_size;
    XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(c,
        xcb_get_image(
            c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_pixmap, 0, 0, uint16_t(size.width()), uint16_t(size.height()), ~0u),
        nullptr));
    // A missing reply, or one shorter than width × height × 4 bytes, gives a null image instead of
    // reading past the data.
    if (!reply || xcb_get_image_data_length(reply.get()) < size.width() * size.height() * 4)
        return {};
    QImage image(size, QImage::Format_RGB32);
    const auto* pixels = reinterpret_cast<const quint32*>(xcb_get_image_data(reply.get()));
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const quint32* from = pixels + size_t(y) * size_t(size.width());
        // The unused top byte may hold anything; RGB32 wants it opaque.
        for (int x = 0; x < size.width(); ++x)
            row[x] = from[x] | 0xff000000u;
    }
    return image;
}

void XcbHeldScreen::release(xcb_connection_t* c)
{
    if (m_picture != XCB_NONE)
        xcb_render_free_picture(c, m_picture);
    if (m_pixmap != XCB_NONE)
        xcb_free_pixmap(c, m_pixmap);
    m_picture = XCB_NONE;
    m_pixmap = XCB_NONE;
    // Clearing the size as well makes the next hold() remake the pixmap.
    m_size = QSize();
}
