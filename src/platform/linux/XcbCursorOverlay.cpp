/*
 * Reads the pointer's current image and hotspot through XFixes and paints it onto grabbed frames.
 * current() asks the server afresh on every call and copies the cursor's rows into a QImage placed
 * at the pointer minus its hotspot. The static paint() maps that root rectangle into an image that
 * shows a root area scaled to the image's size, and the member paint() chains the two.
 */
#include "platform/linux/XcbCursorOverlay.h"

#include <QPainter>

#include <xcb/xfixes.h>

#include <cstring>

XcbCursorOverlay::XcbCursorOverlay(std::shared_ptr<XcbConnection> connection)
    : m_connection(std::move(connection))
{
}

std::optional<XcbCursorOverlay::Cursor> XcbCursorOverlay::current() const
{
    // Without a connection or XFixes there is no cursor to read, so callers get nullopt rather
    // than an error.
    if (!m_connection || !m_connection->isConnected() || !m_connection->hasXFixes())
        return std::nullopt;
    xcb_connection_t* c = m_connection->get();
    XcbReply<xcb_xfixes_get_cursor_image_reply_t> r(
        xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
    if (!r || r->width == 0 || r->height == 0)
        return std::nullopt;
    // XFixes hands out premultiplied ARGB in host order: exactly Qt's premultiplied format.
    QImage image(r->width, r->height, QImage::Format_ARGB32_Premultiplied);
    const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(r.get());
    // Copying row by row through scanLine() keeps the copy correct whatever stride the QImage
    // uses.
    for (int y = 0; y < r->height; ++y)
        std::memcpy(image.scanLine(y), pixels + size_t(y) * r->width, size_t(r->width) * 4);
    // Example: pointer at (100, 50) with hotspot (4, 2) puts the image's top-left at root (96,
    // 48).
    return Cursor { image, QPoint(r->x - r->xhot, r->y - r->yhot) };
}

void XcbCursorOverlay::paint(QImage& image, const QRect& area) const
{
    if (const std::optional<Cursor> cursor = current())
        paint(image, area, *cursor);
}

void XcbCursorOverlay::paint(QImage& image, const QRect& area, const Cursor& cursor)
{
    if (area.isEmpty() || image.isNull())
        return;
    const QRect bounds(cursor.position, cursor.image.size());
    if (!bounds.intersects(area))
        return;
    // Example: a 1920-wide area shown in a 960-wide image gives sx 0.5, so a cursor at root x 1000
    // with area.x 0 lands at 500 and is drawn half size.
    const double sx = double(image.width()) / area.width();
    const double sy = double(image.height()) / area.height();
    const QRectF target(
        (bounds.x() - area.x()) * sx, (bounds.y() - area.y()) * sy, bounds.width() * sx, bounds.height() * sy);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, cursor.image);
}
