#include "platform/linux/XcbWindowEraser.h"

#include "base/AppError.h"
#include "platform/linux/XcbDamageWatch.h"
#include "platform/linux/XcbUncovering.h"
#include "platform/linux/XcbWindowGrabber.h"
#include "platform/linux/XcbWindowList.h"

#include <QHash>
#include <QPainter>
#include <QRegion>

#include <algorithm>

#include <xcb/composite.h>

XcbWindowEraser::XcbWindowEraser(std::shared_ptr<XcbConnection> connection, XcbShmGrabber& grabber)
    : m_connection(std::move(connection))
    , m_grabber(grabber)
{
}

XcbWindowEraser::~XcbWindowEraser()
{
    if (m_holding && m_connection->isConnected()) {
        xcb_composite_unredirect_subwindows(
            m_connection->get(), m_connection->root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        xcb_flush(m_connection->get());
    }
}

QList<XcbWindowEraser::TopLevel> XcbWindowEraser::topLevels(const Predicate& erase) const
{
    QList<TopLevel> result;
    for (const XcbWindow& window : XcbWindowList::viewableTopLevels(*m_connection))
        result.append({ window.id, window.pixels, window.depth, erase(window.id) });
    return result;
}

QRegion XcbWindowEraser::coveredArea(const QRect& area, const Predicate& erase) const
{
    QRegion covered;
    if (!m_connection->isConnected())
        return covered;
    for (const TopLevel& top : topLevels(erase)) {
        if (top.erased)
            covered += top.bounds & area;
    }
    return covered;
}

QImage XcbWindowEraser::background(const QRect& area)
{
    QImage image(area.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    const std::vector<quint32> wallpaper
        = m_connection->cardinals(m_connection->root(), m_connection->atom("_XROOTPMAP_ID"), XCB_ATOM_PIXMAP);
    if (wallpaper.empty() || wallpaper.front() == XCB_NONE)
        return image;
    xcb_connection_t* c = m_connection->get();
    XcbReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, wallpaper.front()), nullptr));
    if (!g)
        return image;
    const QRect part = area & QRect(0, 0, g->width, g->height);
    if (part.isEmpty())
        return image;
    try {
        const QImage pixels = m_grabber.grab(wallpaper.front(), part, g->depth == 32 ? 32 : 24);
        QPainter painter(&image);
        painter.drawImage(part.topLeft() - area.topLeft(), pixels);
    } catch (const AppError&) {
        // A wallpaper pixmap freed by its owner meanwhile: black is the honest fallback.
    }
    return image;
}

void XcbWindowEraser::erase(QImage& image, const QRect& area, const Predicate& erase)
{
    const QList<TopLevel> tops = topLevels(erase);
    QRegion covered;
    for (const TopLevel& top : tops) {
        if (top.erased)
            covered += top.bounds & area;
    }
    if (covered.isEmpty())
        return;

    xcb_connection_t* c = m_connection->get();
    const QRect box = covered.boundingRect();
    bool redirectedHere = false;
    std::vector<xcb_window_t> unpainted;
    if (m_connection->hasComposite() && !m_redirectSettled) {
        // A new pixmap starts out as what the screen showed of its window: only a window
        // that something covers, or that reaches off screen, is asked to paint the rest.
        std::vector<xcb_window_t> hidden;
        for (qsizetype i = 0; i < tops.size(); ++i) {
            const TopLevel& top = tops.at(i);
            if (top.erased || !top.bounds.intersects(box))
                continue;
            bool covers = !m_connection->rootRect().contains(top.bounds);
            for (qsizetype above = i + 1; above < tops.size() && !covers; ++above)
                covers = tops.at(above).bounds.intersects(top.bounds);
            if (covers)
                hidden.push_back(top.id);
        }
        // Windows a compositor holds keep their current pixmaps: only the others must paint.
        const std::vector<xcb_window_t> fresh = XcbWindowGrabber::withoutPixmap(*m_connection, hidden);
        // The drawing that counts is the client's own, inside its top-level window (a window
        // manager's frame), and only a client that paints on Expose will draw.
        QHash<xcb_window_t, xcb_window_t> topLevelOf;
        std::vector<xcb_window_t> clients;
        if (!fresh.empty()) {
            for (const XcbUncovering::Client& client : XcbUncovering::paintingClients(*m_connection)) {
                if (!client.area.intersects(box))
                    continue;
                const xcb_window_t top = XcbWindowList::topLevelOf(*m_connection, client.id);
                if (std::find(fresh.begin(), fresh.end(), top) != fresh.end()) {
                    topLevelOf.insert(client.id, top);
                    clients.push_back(client.id);
                }
            }
        }
        XcbDamageWatch watch(m_connection, clients);
        // With the server held, no other client's drawing can slip in among what the
        // server draws itself while redirecting, so the watch can tell the two apart.
        xcb_grab_server(c);
        const xcb_void_cookie_t redirect
            = xcb_composite_redirect_subwindows_checked(c, m_connection->root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        xcb_ungrab_server(c);
        XcbReply<xcb_generic_error_t> error(xcb_request_check(c, redirect));
        // Refused when a compositor holds the windows already: their pixmaps are current then.
        redirectedHere = !error;
        if (redirectedHere) {
            for (xcb_window_t client : watch.waitUntilDrawn({ redirect.sequence }, clients, quietMs, paintLimitMs))
                unpainted.push_back(topLevelOf.value(client));
        }
        if (m_keepRedirected) {
            m_redirectSettled = true;
            m_holding = redirectedHere;
        }
    }

    // A window whose client has not painted its new pixmap yet shows there as the screen
    // showed it: our window, which is better than a flat background passed off as content.
    const QImage screen = unpainted.empty() ? QImage() : image.copy(box.translated(-area.topLeft()));
    QPainter painter(&image);
    painter.translate(-area.topLeft());
    painter.setClipRegion(covered);
    painter.drawImage(box.topLeft(), background(box));
    for (const TopLevel& top : tops) {
        if (top.erased || !top.bounds.intersects(box))
            continue;
        const QRect part = top.bounds & box;
        if (std::find(unpainted.begin(), unpainted.end(), top.id) != unpainted.end()) {
            painter.drawImage(part.topLeft(), screen, part.translated(-box.topLeft()));
            continue;
        }
        const xcb_pixmap_t pixmap
            = m_connection->hasComposite() ? XcbWindowGrabber::namePixmap(*m_connection, top.id) : XCB_NONE;
        if (pixmap == XCB_NONE)
            continue;
        try {
            const QImage pixels = m_grabber.grab(pixmap, part.translated(-top.bounds.topLeft()), top.depth);
            painter.drawImage(part.topLeft(), pixels);
        } catch (const AppError&) {
            // A window that closed meanwhile has nothing left to show: skip it.
        }
        xcb_free_pixmap(c, pixmap);
    }
    painter.end();
    if (redirectedHere && !m_keepRedirected)
        xcb_composite_unredirect_subwindows(c, m_connection->root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    xcb_flush(c);
}
