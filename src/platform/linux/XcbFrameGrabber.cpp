/*
 * Builds each frame of a capture stream. The constructor settles the mode: for a window it checks
 * the geometry and redirects the window through Composite, waiting briefly for it to repaint; for
 * a display it resolves the monitor's root area and, when applications are excluded, sets up an
 * eraser. grab() then goes either through grabWindow(), which re-reads the window's state and
 * names its pixmap every frame, or straight to draw() on the root. draw() records the content size
 * in m_contentSize, which makeBuffer() compares against to decide whether to hand out the
 * grabber's shared memory.
 */
#include "platform/linux/XcbFrameGrabber.h"

#include "base/LargeImage.h"
#include "platform/linux/MonotonicClock.h"
#include "platform/linux/XcbCursorOverlay.h"
#include "platform/linux/XcbDamageWatch.h"
#include "platform/linux/XcbError.h"
#include "platform/linux/XcbPointSpace.h"
#include "platform/linux/XcbShmGrabber.h"
#include "platform/linux/XcbWindowEraser.h"
#include "platform/linux/XcbWindowGrabber.h"
#include "platform/linux/XcbWindowList.h"

#include <QPainter>

#include <xcb/composite.h>

namespace {

// Windows of ours that open, close or move between frames are found again this often; the
// rectangles of those known are read every frame.
constexpr qint64 excludedRefreshNs = 500000000;

// Fractional points cover whole pixels outwards while the stream's size is truncated: a
// pixel more than the stream holds is cropped, rather than the whole frame scaled for it.
void cropToFit(QRect& area, QRect& onRoot, const QSize& size)
{
    // Example: a 1921×1081 area against a 1920×1080 stream gives extra 1×1, so both rectangles
    // shrink to 1920×1080; an extra of 2, or a negative one, leaves them as they are for draw() to
    // scale.
    const QSize extra = area.size() - size;
    if (extra.width() < 0 || extra.width() > 1 || extra.height() < 0 || extra.height() > 1)
        return;
    area.setSize(size);
    onRoot.setSize(size);
}

} // namespace

XcbFrameGrabber::XcbFrameGrabber(
    const ContentFilter& filter, const StreamConfiguration& configuration, const QByteArray& displayName)
    : m_configuration(configuration)
    , m_connection(std::make_shared<XcbConnection>(displayName))
{
    if (!m_connection->isConnected())
        throw AppError(QStringLiteral("Could not connect to the X server"));
    m_grabber = std::make_unique<XcbShmGrabber>(m_connection);
    m_cursor = std::make_unique<XcbCursorOverlay>(m_connection);
    xcb_connection_t* c = m_connection->get();

    if (filter.kind == ContentFilter::Kind::window) {
        if (!filter.window)
            throw AppError(QStringLiteral("No window to capture"));
        m_window = filter.window->windowID;
        xcb_generic_error_t* rawError = nullptr;
        XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, m_window), &rawError));
        XcbReply<xcb_generic_error_t> error(rawError);
        if (!geometry)
            throw XcbError::fromReply(*m_connection, error.get());
        m_contentSize = QSize(geometry->width, geometry->height);
        // The watch is made before the redirect so that the damage drawn in answer to it is
        // already being reported.
        if (m_connection->hasComposite()) {
            XcbDamageWatch watch(m_connection, { m_window });
            XcbReply<xcb_generic_error_t> redirectError(xcb_request_check(
                c, xcb_composite_redirect_window_checked(c, m_window, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
            // Records whether the redirect made here succeeded, so the destructor undoes only its
            // own.
            m_redirectedHere = !redirectError;
            // A freshly redirected window's pixmap fills in as its client repaints; a busy
            // window never goes quiet, so the wait is short.
            if (m_redirectedHere)
                watch.waitUntilQuiet(20, 150);
        }
        return;
    }

    const QList<XcbMonitor> monitors = XcbMonitors::list(*m_connection);
    const auto monitor = std::find_if(
        monitors.begin(), monitors.end(), [&](const XcbMonitor& m) { return m.id == filter.display.displayID; });
    if (monitor == monitors.end())
        throw AppError(QStringLiteral("The display is no longer connected"));
    // Clipped to the root so that nothing outside the screen is requested; a monitor wholly off
    // the root ends empty and throws.
    m_displayArea = displayArea(*monitor, filter.display, configuration.sourceRect) & m_connection->rootRect();
    if (m_displayArea.isEmpty())
        throw AppError(QStringLiteral("The area is not on the screen"));
    m_contentSize = m_displayArea.size();
    // Process ids of zero or below are skipped; with none left, m_eraser stays null and
    // eraseExcluded() returns at once.
    for (const ApplicationRecord& app : filter.excludedApplications) {
        if (app.processID > 0)
            m_excludedProcesses.insert(app.processID);
    }
    if (!m_excludedProcesses.isEmpty()) {
        m_eraser = std::make_unique<XcbWindowEraser>(m_connection, *m_grabber);
        m_eraser->keepRedirected();
    }
}

XcbFrameGrabber::~XcbFrameGrabber()
{
    // The eraser, which holds a reference to *m_grabber, and the scratch image, which may be the
    // grabber's shared memory, are let go first, before the unredirect.
    m_eraser.reset();
    m_scratch = QImage();
    if (m_redirectedHere && m_connection->isConnected()) {
        xcb_composite_unredirect_window(m_connection->get(), m_window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        xcb_flush(m_connection->get());
    }
}

QRect XcbFrameGrabber::displayArea(
    const XcbMonitor& monitor, const DisplayRecord& display, const std::optional<QRectF>& sourceRect)
{
    // Example: a record frame 1440 points wide on a 2880-pixel monitor gives a scale of 2; a frame
    // width of 0 falls back to the monitor's pixel width, a scale of 1.
    const double points = display.frame.width() > 0 ? display.frame.width() : monitor.pixels.width();
    const XcbPointSpace space({ monitor }, { { monitor.id, monitor.pixels.width() / points } }, monitor.id);
    return space.toPixels(sourceRect.value_or(QRectF(QPointF(), space.frame(monitor).size())), monitor);
}

QImage XcbFrameGrabber::makeBuffer(const QSize& size)
{
    // Shared memory is offered only for the latest content size, since only then does draw() grab
    // straight into the target; otherwise, or when it cannot be had, a plain image is returned.
    if (size == m_contentSize) {
        QImage shared = m_grabber->sharedImage(size);
        if (!shared.isNull())
            return shared;
    }
    return LargeImage::uninitialized(size.width(), size.height(), QImage::Format_RGB32);
}

void XcbFrameGrabber::grab(QImage& target)
{
    if (!m_connection->isConnected())
        throw XcbError::serverGone();
    if (m_window != XCB_NONE)
        grabWindow(target);
    else
        draw(target, m_connection->root(), m_displayArea, m_displayArea);
}

void XcbFrameGrabber::grabWindow(QImage& target)
{
    xcb_connection_t* c = m_connection->get();
    // All three requests are sent before any reply is read, so they cost one round trip.
    const auto attributesCookie = xcb_get_window_attributes(c, m_window);
    const auto geometryCookie = xcb_get_geometry(c, m_window);
    const auto positionCookie = xcb_translate_coordinates(c, m_window, m_connection->root(), 0, 0);
    xcb_generic_error_t* rawError = nullptr;
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, attributesCookie, &rawError));
    // Only the attributes request keeps its error; when only geometry or position fails, the error
    // is null and fromReply() gives the lost-server text.
    XcbReply<xcb_generic_error_t> error(rawError);
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    XcbReply<xcb_translate_coordinates_reply_t> position(xcb_translate_coordinates_reply(c, positionCookie, nullptr));
    if (!attributes || !geometry || !position)
        throw XcbError::fromReply(*m_connection, error.get());
    // A minimised window has no pixels, yet it may come back: the recording goes on, blank.
    if (attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
        target.fill(Qt::black);
        return;
    }
    // The Composite pixmap includes the border, so the content starts border_width in from its
    // corner; the translated origin (0, 0) is already inside the border, giving the content's root
    // position.
    const QRect inside(geometry->border_width, geometry->border_width, geometry->width, geometry->height);
    const QRect onRoot(QPoint(position->dst_x, position->dst_y), inside.size());
    const xcb_pixmap_t pixmap
        = m_connection->hasComposite() ? XcbWindowGrabber::namePixmap(*m_connection, m_window) : XCB_NONE;
    if (pixmap == XCB_NONE) {
        // Not redirected (no Composite): what the screen shows of it.
        const QRect visible = onRoot & m_connection->rootRect();
        if (visible.isEmpty()) {
            target.fill(Qt::black);
            return;
        }
        draw(target, m_connection->root(), visible, visible);
        return;
    }
    // The pixmap is named anew for each frame and freed on both the normal path and the throwing
    // one.
    try {
        draw(target, pixmap, inside, onRoot);
    } catch (...) {
        xcb_free_pixmap(c, pixmap);
        throw;
    }
    xcb_free_pixmap(c, pixmap);
}

void XcbFrameGrabber::draw(QImage& target, xcb_drawable_t drawable, QRect area, QRect onRoot)
{
    cropToFit(area, onRoot, target.size());
    m_contentSize = area.size();
    // Only display filters erase excluded windows; the root fallback of a window filter does not.
    const bool display = drawable == m_connection->root() && m_window == XCB_NONE;
    // Same size: the grab goes straight into the target, which may be shared memory from
    // makeBuffer().
    if (area.size() == target.size()) {
        m_grabber->grabInto(drawable, area, target);
        if (display)
            eraseExcluded(target, onRoot);
        if (m_configuration.showsCursor)
            m_cursor->paint(target, onRoot);
        return;
    }
    // The scratch image is remade only when the content size changes; shared memory is preferred,
    // with an ordinary image as the fallback.
    if (m_scratch.size() != area.size()) {
        m_scratch = m_grabber->sharedImage(area.size());
        if (m_scratch.isNull())
            m_scratch = QImage(area.size(), QImage::Format_RGB32);
        if (m_scratch.isNull())
            throw AppError(
                QStringLiteral("Not enough memory for a %1 × %2 image").arg(area.width()).arg(area.height()));
    }
    m_grabber->grabInto(drawable, area, m_scratch);
    if (display)
        eraseExcluded(m_scratch, onRoot);
    // The pointer goes on before scaling, so it keeps the scale of the content around it.
    if (m_configuration.showsCursor)
        m_cursor->paint(m_scratch, onRoot);
    // Scaled to fit and centred on black, as a resized window keeps its shape.
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Example: a 1000×500 area into a 1920×1080 target fits as 1920×960, placed at (0, 60), with
    // 60-pixel black bars above and below.
    const QSize fitted = area.size().scaled(target.size(), Qt::KeepAspectRatio);
    const QRect placed(QPoint((target.width() - fitted.width()) / 2, (target.height() - fitted.height()) / 2), fitted);
    // The black fill is needed only when bars show; an exact fit is overdrawn completely.
    if (placed != target.rect())
        painter.fillRect(target.rect(), Qt::black);
    painter.drawImage(placed, m_scratch);
}

QSet<xcb_window_t> XcbFrameGrabber::excludedTopLevels()
{
    const qint64 now = MonotonicClock::now().convertedTo(1000000000).value;
    // The cached set is reused for up to excludedRefreshNs; a zero timestamp forces the first
    // read.
    if (m_excludedTopsAtNs != 0 && now - m_excludedTopsAtNs < excludedRefreshNs)
        return m_excludedTops;
    m_excludedTopsAtNs = now;
    m_excludedTops = XcbWindowList::topLevelsOf(*m_connection, m_excludedProcesses);
    return m_excludedTops;
}

void XcbFrameGrabber::eraseExcluded(QImage& image, const QRect& onRoot)
{
    if (!m_eraser)
        return;
    const QSet<xcb_window_t> tops = excludedTopLevels();
    if (tops.isEmpty())
        return;
    // Only where our windows lie is anything painted again; a frame they do not touch costs
    // one look at the window tree.
    m_eraser->erase(image, onRoot, [&tops](xcb_window_t top) { return tops.contains(top); });
}
