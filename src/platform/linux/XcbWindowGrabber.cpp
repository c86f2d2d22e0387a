#include "platform/linux/XcbWindowGrabber.h"

#include "platform/linux/XcbDamageWatch.h"
#include "platform/linux/XcbError.h"

#include <QPainter>

#include <xcb/composite.h>

XcbWindowGrabber::XcbWindowGrabber(std::shared_ptr<XcbConnection> connection, XcbShmGrabber& grabber)
    : m_connection(std::move(connection))
    , m_grabber(grabber)
{
}

xcb_pixmap_t XcbWindowGrabber::namePixmap(XcbConnection& connection, xcb_window_t window)
{
    xcb_connection_t* c = connection.get();
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    XcbReply<xcb_generic_error_t> error(
        xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, window, pixmap)));
    return error ? XCB_NONE : pixmap;
}

QImage XcbWindowGrabber::grab(xcb_window_t window)
{
    if (!m_connection->isConnected())
        throw XcbError::serverGone();
    xcb_connection_t* c = m_connection->get();
    xcb_generic_error_t* rawError = nullptr;
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), &rawError));
    XcbReply<xcb_generic_error_t> error(rawError);
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    XcbReply<xcb_translate_coordinates_reply_t> position(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, m_connection->root(), 0, 0), nullptr));
    if (!attributes || !geometry || !position)
        throw XcbError::fromReply(*m_connection, error.get());
    if (attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        throw AppError(QStringLiteral("The window is not on screen (it may be minimised)"));
    const QRect inside(geometry->border_width, geometry->border_width, geometry->width, geometry->height);
    if (!m_connection->hasComposite())
        return grabFromScreen(window, QRect(QPoint(position->dst_x, position->dst_y), inside.size()));

    XcbDamageWatch watch(m_connection, { window });
    XcbReply<xcb_generic_error_t> redirectError(
        xcb_request_check(c, xcb_composite_redirect_window_checked(c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
    // A window that a compositor already redirects has a current pixmap; one we have just
    // redirected is filled in as its client repaints.
    const bool redirectedHere = !redirectError;
    if (redirectedHere)
        watch.waitUntilQuiet();
    const xcb_pixmap_t pixmap = namePixmap(*m_connection, window);
    QImage image;
    std::exception_ptr failure;
    if (pixmap != XCB_NONE) {
        try {
            image = m_grabber.grab(pixmap, inside, geometry->depth);
        } catch (...) {
            failure = std::current_exception();
        }
        xcb_free_pixmap(c, pixmap);
    }
    if (redirectedHere)
        xcb_composite_unredirect_window(c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    xcb_flush(c);
    if (failure)
        std::rethrow_exception(failure);
    if (image.isNull())
        return grabFromScreen(window, QRect(QPoint(position->dst_x, position->dst_y), inside.size()));
    return image;
}

QImage XcbWindowGrabber::grabFromScreen(xcb_window_t, const QRect& rootRect)
{
    const QRect visible = rootRect & m_connection->rootRect();
    if (visible.isEmpty())
        throw AppError(QStringLiteral("The window is not on screen"));
    const QImage part = m_grabber.grab(m_connection->root(), visible);
    if (visible == rootRect)
        return part;
    QImage image(rootRect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.drawImage(visible.topLeft() - rootRect.topLeft(), part);
    return image;
}
