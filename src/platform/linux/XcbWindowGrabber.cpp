#include "platform/linux/XcbWindowGrabber.h"

#include "platform/linux/XcbDamageWatch.h"
#include "platform/linux/XcbError.h"
#include "platform/linux/XcbWindowList.h"

#include <QPainter>

#include <algorithm>
#include <iterator>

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

std::vector<xcb_window_t> XcbWindowGrabber::withoutPixmap(
    XcbConnection& connection, const std::vector<xcb_window_t>& windows)
{
    xcb_connection_t* c = connection.get();
    std::vector<std::pair<xcb_pixmap_t, xcb_void_cookie_t>> named;
    for (xcb_window_t window : windows) {
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        named.emplace_back(pixmap, xcb_composite_name_window_pixmap_checked(c, window, pixmap));
    }
    std::vector<xcb_window_t> without;
    for (size_t i = 0; i < windows.size(); ++i) {
        XcbReply<xcb_generic_error_t> error(xcb_request_check(c, named[i].second));
        if (error)
            without.push_back(windows[i]);
        else
            xcb_free_pixmap(c, named[i].first);
    }
    return without;
}

bool XcbWindowGrabber::showsWhole(XcbConnection& connection, xcb_window_t window, const QRect& rootRect)
{
    if (!connection.rootRect().contains(rootRect))
        return false;
    const xcb_window_t top = XcbWindowList::topLevelOf(connection, window);
    const QList<XcbWindow> tops = XcbWindowList::viewableTopLevels(connection);
    const auto at = std::find_if(tops.cbegin(), tops.cend(), [top](const XcbWindow& w) { return w.id == top; });
    // Back to front: only the windows after it can lie over it.
    return top != XCB_NONE && at != tops.cend()
        && std::none_of(std::next(at), tops.cend(), [&](const XcbWindow& w) { return w.pixels.intersects(rootRect); });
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

    // What the screen shows of the window now: all there is to show should its client not
    // paint the new pixmap in time.
    const QRect onScreen(QPoint(position->dst_x, position->dst_y), inside.size());
    // A window a compositor holds has a current pixmap already; any other is given a new one,
    // which holds what the screen showed of it and must be painted where it was hidden.
    std::vector<xcb_window_t> fresh = withoutPixmap(*m_connection, { window });
    // Nor is a window whose client asks for no Expose events: it leaves its hidden parts to
    // the server, which fills in its background.
    if (!fresh.empty()
        && (showsWhole(*m_connection, window, onScreen) || !(attributes->all_event_masks & XCB_EVENT_MASK_EXPOSURE)))
        fresh.clear();
    QImage shown;
    if (!fresh.empty() && onScreen.intersects(m_connection->rootRect()))
        shown = grabFromScreen(window, onScreen);
    XcbDamageWatch watch(m_connection, fresh);
    // Held, so that what the server draws itself while redirecting is told apart (see
    // XcbDamageWatch::waitUntilDrawn).
    xcb_grab_server(c);
    const xcb_void_cookie_t redirect
        = xcb_composite_redirect_window_checked(c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    xcb_ungrab_server(c);
    XcbReply<xcb_generic_error_t> redirectError(xcb_request_check(c, redirect));
    // A window that a compositor already redirects has a current pixmap; one we have just
    // redirected is filled in as its client repaints.
    const bool redirectedHere = !redirectError;
    if (redirectedHere && !watch.waitUntilDrawn({ redirect.sequence }, fresh).empty()) {
        xcb_composite_unredirect_window(c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        xcb_flush(c);
        if (shown.isNull())
            throw AppError(QStringLiteral("The window did not draw its content in time"));
        return shown;
    }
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
