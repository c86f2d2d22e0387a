#include "platform/linux/XcbOverlayWindowSystem.h"

#include "base/AppError.h"
#include "base/HeapRelease.h"
#include "platform/linux/XcbConnection.h"
#include "platform/linux/XcbDamageWatch.h"
#include "platform/linux/XcbHeldScreen.h"
#include "platform/linux/XcbMonitors.h"
#include "platform/linux/XcbRenderFill.h"
#include "platform/linux/XcbUncovering.h"

#include <QCoro/QCoroFuture>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// The shortcut that opened the overlay may hold the keyboard until its keys are let go.
constexpr int keyboardGrabAttempts = 50;
constexpr int keyboardGrabRetryMs = 20;

int screenNumberOf(const QByteArray& displayName)
{
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    const QByteArray name = displayName.isEmpty() ? qgetenv("DISPLAY") : displayName;
    if (!xcb_parse_display(name.constData(), &host, &display, &screen))
        screen = 0;
    std::free(host);
    return screen;
}

// The smallest rectangle of whole window pixels holding `rect`, given in logical pixels.
QRect pixelsOf(const QRectF& rect, double scale, const QRect& window)
{
    const int left = int(std::floor(rect.left() * scale));
    const int top = int(std::floor(rect.top() * scale));
    const int right = int(std::ceil(rect.right() * scale));
    const int bottom = int(std::ceil(rect.bottom() * scale));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & window;
}

QRegion regionOf(const std::optional<QRectF>& rect, double scale, const QRect& window)
{
    return rect ? QRegion(pixelsOf(*rect, scale, window)) : QRegion();
}

// The X window that shows the overlay's content. Qt gives the children of a window it does
// not paint native windows of their own, so the content view covering it is drawn into.
xcb_window_t contentWindow(QWidget& window)
{
    for (QObject* child : window.children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && widget->internalWinId() && widget->geometry() == window.rect())
            return xcb_window_t(widget->internalWinId());
    }
    return xcb_window_t(window.winId());
}

} // namespace

OverlayWindowSystem& OverlayWindowSystem::system()
{
    static XcbOverlayWindowSystem* windowSystem = new XcbOverlayWindowSystem();
    return *windowSystem;
}

XcbOverlayWindowSystem::XcbOverlayWindowSystem(QByteArray displayName)
    : m_displayName(std::move(displayName))
    , m_screenNumber(screenNumberOf(m_displayName))
    , m_stacking([this] { return shownOverlays(); })
{
}

QList<QWidget*> XcbOverlayWindowSystem::shownOverlays() const
{
    QList<QWidget*> shown;
    for (const Surface& surface : m_surfaces) {
        if (surface.window && surface.window->isVisible())
            shown.append(surface.window);
    }
    return shown;
}

XcbOverlayWindowSystem::~XcbOverlayWindowSystem() = default;

xcb_connection_t* XcbOverlayWindowSystem::qtConnection() const
{
    return XcbConnection::application();
}

bool XcbOverlayWindowSystem::connect()
{
    if (m_connection && m_connection->isConnected())
        return true;
    m_connection = std::make_shared<XcbConnection>(m_displayName);
    return m_connection->isConnected();
}

bool XcbOverlayWindowSystem::hasCompositor()
{
    // Other window systems than X11 always blend their windows.
    if (!qtConnection())
        return true;
    if (!connect())
        return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(m_screenNumber);
    const xcb_atom_t selection = m_connection->atom(name.constData());
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_connection_t* c = m_connection->get();
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return owner && owner->owner != XCB_NONE;
}

QRect XcbOverlayWindowSystem::qtGeometry(const QRectF& frame)
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect p = primary ? primary->geometry() : QRect();
    return QRect(int(std::lround(frame.x() + p.x())), int(std::lround(p.y() + p.height() - frame.bottom())),
        int(std::lround(frame.width())), int(std::lround(frame.height())));
}

QScreen* XcbOverlayWindowSystem::qtScreen(const QRect& geometry)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry() == geometry)
            return screen;
    }
    return nullptr;
}

QRect XcbOverlayWindowSystem::pixelArea(const ScreenInfo& screen)
{
    if (screen.displayID) {
        for (const XcbMonitor& monitor : XcbMonitors::list(*m_connection)) {
            if (monitor.id == *screen.displayID)
                return monitor.pixels & m_connection->rootRect();
        }
    }
    // Qt scales a screen around its top-left corner, which stays in device pixels.
    const QRect geometry = qtGeometry(screen.frame);
    const double k = screen.backingScaleFactor;
    return QRect(geometry.topLeft(),
               QSize(int(std::lround(geometry.width() * k)), int(std::lround(geometry.height() * k))))
        & m_connection->rootRect();
}

void XcbOverlayWindowSystem::prepare(QWidget& window, const ScreenInfo& screen, bool translucent)
{
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
        | Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint);
    // Decided before the native window exists: it picks the visual.
    window.setAttribute(Qt::WA_TranslucentBackground, translucent);
    window.setAttribute(Qt::WA_NoSystemBackground, true);
    window.setAttribute(Qt::WA_OpaquePaintEvent, !translucent);
    const QRect geometry = qtGeometry(screen.frame);
    if (QScreen* target = qtScreen(geometry))
        window.setScreen(target);
    window.setGeometry(geometry);
}

void XcbOverlayWindowSystem::makeNative(xcb_connection_t* c, QWidget& window, Surface& surface)
{
    // Once per window: holding the screen does it for an opaque one, and a window kept
    // for the next overlay keeps its native windows.
    if (surface.native)
        return;
    surface.native = true;
    // Without a background the server leaves the screen as it is where the window
    // maps, until its first frame is drawn over it.
    const uint32_t none = XCB_BACK_PIXMAP_NONE;
    xcb_change_window_attributes(c, xcb_window_t(window.winId()), XCB_CW_BACK_PIXMAP, &none);
    for (QObject* child : window.children()) {
        if (auto* widget = qobject_cast<QWidget*>(child))
            xcb_change_window_attributes(c, xcb_window_t(widget->winId()), XCB_CW_BACK_PIXMAP, &none);
    }
}

bool XcbOverlayWindowSystem::loadSurfaceFormat(xcb_connection_t* c, QWidget& window, Surface& surface)
{
    if (surface.format == XCB_NONE) {
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, contentWindow(window)), nullptr));
        surface.format = attributes ? m_formats.of(attributes->visual) : XCB_NONE;
    }
    return surface.format != XCB_NONE;
}

void XcbOverlayWindowSystem::orderFront(QWidget& window, const OverlayFrame& frame, bool makeKey)
{
    xcb_connection_t* c = qtConnection();
    // A selection that ended without waiting for the screen leaves its watch behind.
    m_uncovering.reset();
    // Showing waits for the server, which may still be busy holding the screen's picture:
    // the first frame is drawn meanwhile, and sent as soon as the window is mapped.
    std::optional<PreparedFrame> first;
    if (c && m_formats.load(c)) {
        first = prepareFrame(window, frame, true);
        Surface& surface = surfaceOf(window);
        makeNative(c, window, surface);
        showLiftedWindows(c, surface);
    }
    window.show();
    window.raise();
    m_stacking.watch();
    if (first && window.isVisible())
        sendFrame(c, window, *first);
    if (!makeKey)
        return;
    // An override-redirect window is given the focus directly, not through the manager.
    window.activateWindow();
    // The grab waits for the server's reply, and the server may still be busy holding the
    // screen's picture: it is asked for once the first frame is on its way.
    QPointer<QWidget> key(&window);
    QTimer::singleShot(0, &window, [this, key] { grabKeyboard(key, 0); });
}

void XcbOverlayWindowSystem::showLiftedWindows(xcb_connection_t* c, Surface& surface)
{
    // A selection that replaces another keeps its picture of the screen, taken before our
    // windows came in front of that overlay: they are dimmed with the rest as they show now.
    const xcb_screen_t* rootScreen = qtRootScreen();
    if (!rootScreen || !surface.held.isHeld())
        return;
    const xcb_render_pictformat_t rootFormat = m_formats.of(rootScreen->root_visual);
    for (const QRect& area : m_stacking.liftedAreas()) {
        const QRect shown = area & surface.heldArea;
        if (rootFormat != XCB_NONE && !shown.isEmpty())
            surface.held.copy(c, *rootScreen, rootFormat, shown, shown.topLeft() - surface.heldArea.topLeft());
    }
}

void XcbOverlayWindowSystem::grabKeyboard(QPointer<QWidget> window, int attempt)
{
    xcb_connection_t* c = qtConnection();
    if (!c || !window || !window->isVisible())
        return;
    XcbReply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(c,
        xcb_grab_keyboard(
            c, 0, xcb_window_t(window->winId()), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) {
        m_keyboardOwner = window;
        return;
    }
    if (attempt + 1 < keyboardGrabAttempts) {
        QTimer::singleShot(
            keyboardGrabRetryMs, window.data(), [this, window, attempt] { grabKeyboard(window, attempt + 1); });
    }
}

void XcbOverlayWindowSystem::orderOut(QWidget& window)
{
    xcb_connection_t* c = qtConnection();
    if (c && m_keyboardOwner == &window) {
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        m_keyboardOwner = nullptr;
    }
    // The window's picture goes before the window may: the server frees it with the window.
    const auto surface = m_surfaces.find(&window);
    if (c && surface != m_surfaces.end())
        freeWindowPicture(c, *surface);
    // An opaque overlay uncovers windows that must paint again: they are watched from
    // before it leaves them.
    if (c && surface != m_surfaces.end() && surface->held.isHeld() && window.isVisible()) {
        if (!m_uncovering) {
            m_uncovering = std::make_shared<XcbUncovering>(std::make_shared<XcbConnection>(m_displayName));
            // The wait comes straight after a selection that ends with an area or a window.
            QTimer::singleShot(abandonUncoveringMs, QCoreApplication::instance(),
                [uncovering = std::weak_ptr<XcbUncovering>(m_uncovering)] {
                    if (const std::shared_ptr<XcbUncovering> left = uncovering.lock())
                        left->abandon();
                });
        }
        xcb_flush(c);
        m_uncovering->unmap(xcb_window_t(window.winId()));
    }
    window.hide();
    m_stacking.overlayHidden();
    if (c)
        xcb_flush(c);
}

QCoro::Task<> XcbOverlayWindowSystem::waitUntilOffScreen()
{
    xcb_connection_t* c = qtConnection();
    if (!c)
        co_return;
    // One round trip on Qt's connection: every unmap Qt sent has been carried out.
    xcb_flush(c);
    XcbReply<xcb_get_input_focus_reply_t> synced(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // What the overlay covered is drawn again by the windows beneath (or by a compositor)
    // in their own time. A connection of its own, since the wait reads every event that
    // arrives on it.
    const QByteArray displayName = m_displayName;
    std::shared_ptr<XcbUncovering> uncovering = std::move(m_uncovering);
    m_uncovering.reset();
    co_await QtConcurrent::run([displayName, uncovering] {
        if (uncovering && uncovering->waitUntilPainted(settleQuietMs, paintLimitMs))
            return;
        // A compositor paints the screen again from the windows' pixmaps: wait until the
        // screen has stopped changing for a moment.
        auto connection = std::make_shared<XcbConnection>(displayName);
        if (!connection->isConnected())
            return;
        XcbDamageWatch watch(connection, { connection->root() });
        watch.waitUntilQuiet(settleQuietMs, settleLimitMs);
    });
}

void XcbOverlayWindowSystem::warmUp()
{
    xcb_connection_t* c = qtConnection();
    if (!c || !connect())
        return;
    m_formats.load(c);
    hasCompositor();
    XcbMonitors::list(*m_connection);
}

void XcbOverlayWindowSystem::releaseWarmResources()
{
    // The screens' pictures live in the server; they go back to it.
    xcb_connection_t* c = qtConnection();
    for (auto it = m_surfaces.begin(); it != m_surfaces.end();) {
        if (it->window && it->window->isVisible()) {
            ++it;
            continue;
        }
        if (c)
            freeSurface(c, *it);
        it = m_surfaces.erase(it);
    }
    if (c)
        xcb_flush(c);
    // The overlay's windows were freed just before: their backing stores and the small
    // allocations of a selection leave free memory inside the allocator's heaps, which it
    // keeps unless told.
    HeapRelease::trim();
}

const xcb_screen_t* XcbOverlayWindowSystem::qtRootScreen() const
{
    xcb_connection_t* c = qtConnection();
    if (!c)
        return nullptr;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; it.rem && i < m_screenNumber; ++i)
        xcb_screen_next(&it);
    return it.rem ? it.data : nullptr;
}

XcbOverlayWindowSystem::Surface& XcbOverlayWindowSystem::surfaceOf(QWidget& window)
{
    // Asked for with every frame: a window's own entry is found at once. An entry whose
    // window is gone may sit at a new window's address.
    if (const auto found = m_surfaces.find(&window); found != m_surfaces.end() && found->window)
        return *found;
    // Windows freed since leave their entries behind; their pictures go with them.
    if (xcb_connection_t* c = qtConnection()) {
        for (auto it = m_surfaces.begin(); it != m_surfaces.end();) {
            if (!it->window) {
                it->picture = XCB_NONE;
                freeSurface(c, *it);
                it = m_surfaces.erase(it);
            } else {
                ++it;
            }
        }
    }
    Surface& surface = m_surfaces[&window];
    surface.window = &window;
    return surface;
}

void XcbOverlayWindowSystem::freeWindowPicture(xcb_connection_t* c, Surface& surface)
{
    if (surface.picture != XCB_NONE)
        xcb_render_free_picture(c, surface.picture);
    surface.picture = XCB_NONE;
}

void XcbOverlayWindowSystem::freeSurface(xcb_connection_t* c, Surface& surface)
{
    freeWindowPicture(c, surface);
    surface.held.release(c);
}

void XcbOverlayWindowSystem::holdScreen(QWidget& window, const ScreenInfo& screen)
{
    xcb_connection_t* c = qtConnection();
    const xcb_screen_t* rootScreen = qtRootScreen();
    if (!c || !rootScreen || !m_formats.load(c) || !connect())
        return;
    Surface& surface = surfaceOf(window);
    // Making the windows and reading their format wait for the server's replies: both are
    // done before it starts on the picture, so that the first frame can be built meanwhile.
    makeNative(c, window, surface);
    loadSurfaceFormat(c, window, surface);
    const double k = screen.backingScaleFactor;
    const QSize pixels(int(std::lround(screen.frame.width() * k)), int(std::lround(screen.frame.height() * k)));
    if (pixels.isEmpty())
        return;
    const xcb_render_pictformat_t rootFormat = m_formats.of(rootScreen->root_visual);
    if (rootFormat == XCB_NONE)
        return;
    surface.heldArea = pixelArea(screen);
    surface.held.hold(c, *rootScreen, rootFormat, pixels, surface.heldArea);
    // The server may start on it while the overlay's windows are made.
    xcb_flush(c);
}

QImage XcbOverlayWindowSystem::heldPicture(QWidget& window)
{
    xcb_connection_t* c = qtConnection();
    const xcb_screen_t* rootScreen = qtRootScreen();
    const auto found = m_surfaces.find(&window);
    if (!c || !rootScreen || found == m_surfaces.end())
        return {};
    return found->held.image(c, *rootScreen);
}

void XcbOverlayWindowSystem::present(QWidget& window, const OverlayFrame& frame, bool whole)
{
    xcb_connection_t* c = qtConnection();
    if (!c || !window.isVisible() || !m_formats.load(c))
        return;
    // Drawn before the first request that waits for the server, which may still be busy
    // holding the screen's picture.
    sendFrame(c, window, prepareFrame(window, frame, whole));
}

XcbOverlayWindowSystem::PreparedFrame XcbOverlayWindowSystem::prepareFrame(
    const QWidget& window, const OverlayFrame& frame, bool whole)
{
    PreparedFrame prepared;
    prepared.dim = frame.dim;
    prepared.lighterDim = frame.lighterDim;
    prepared.whole = whole;
    const double k = window.devicePixelRatioF();
    prepared.all = QRect(QPoint(0, 0), (QSizeF(window.size()) * k).toSize());
    prepared.clear = regionOf(frame.clear, k, prepared.all);
    prepared.lighter = regionOf(frame.lighter, k, prepared.all) - prepared.clear;
    for (const QRectF& area : frame.decorationAreas)
        prepared.decorations += pixelsOf(area, k, prepared.all);
    prepared.drawn = drawDecorations(prepared.decorations, frame, k);
    return prepared;
}

void XcbOverlayWindowSystem::sendFrame(xcb_connection_t* c, QWidget& window, const PreparedFrame& prepared)
{
    Surface& surface = surfaceOf(window);
    const QRegion& clear = prepared.clear;
    const QRegion& lighter = prepared.lighter;
    const QRegion damage = prepared.whole || surface.picture == XCB_NONE
        ? QRegion(prepared.all)
        : surface.decorations + prepared.decorations + (surface.clear ^ clear) + (surface.lighter ^ lighter);
    const bool translucent = window.testAttribute(Qt::WA_TranslucentBackground);
    if (surface.picture == XCB_NONE) {
        if (!loadSurfaceFormat(c, window, surface))
            return;
        surface.picture = xcb_generate_id(c);
        xcb_render_create_picture(c, surface.picture, contentWindow(window), surface.format, 0, nullptr);
    }
    surface.clear = clear;
    surface.lighter = lighter;
    surface.decorations = prepared.decorations;
    if (damage.isEmpty())
        return;

    if (translucent) {
        XcbRenderFill::fill(c, XCB_RENDER_PICT_OP_SRC, surface.picture, prepared.dim, damage - clear - lighter);
        XcbRenderFill::fill(c, XCB_RENDER_PICT_OP_SRC, surface.picture, Qt::transparent, damage & clear);
        XcbRenderFill::fill(c, XCB_RENDER_PICT_OP_SRC, surface.picture, prepared.lighterDim, damage & lighter);
    } else {
        if (surface.held.isHeld()) {
            for (const QRect& r : damage) {
                xcb_render_composite(c, XCB_RENDER_PICT_OP_SRC, surface.held.picture(), XCB_NONE, surface.picture,
                    int16_t(r.x()), int16_t(r.y()), 0, 0, int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()),
                    uint16_t(r.height()));
            }
        } else {
            XcbRenderFill::fill(c, XCB_RENDER_PICT_OP_SRC, surface.picture, Qt::black, damage);
        }
        XcbRenderFill::fill(c, XCB_RENDER_PICT_OP_OVER, surface.picture, prepared.dim, damage - clear - lighter);
        XcbRenderFill::fill(c, XCB_RENDER_PICT_OP_OVER, surface.picture, prepared.lighterDim, damage & lighter);
    }
    putDecorations(c, surface, prepared.drawn);
    xcb_flush(c);
}

std::vector<XcbOverlayWindowSystem::Decoration> XcbOverlayWindowSystem::drawDecorations(
    const QRegion& areas, const OverlayFrame& frame, double scale)
{
    std::vector<Decoration> drawn;
    if (!frame.drawDecorations)
        return drawn;
    for (const QRect& r : areas) {
        QImage image(r.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.translate(-r.topLeft());
        painter.scale(scale, scale);
        frame.drawDecorations(painter);
        painter.end();
        drawn.push_back(Decoration { r, std::move(image) });
    }
    return drawn;
}

void XcbOverlayWindowSystem::putDecorations(
    xcb_connection_t* c, const Surface& surface, const std::vector<Decoration>& decorations)
{
    const xcb_screen_t* rootScreen = qtRootScreen();
    if (!rootScreen)
        return;
    const xcb_window_t root = rootScreen->root;
    // Whole rows at a time, each piece small enough for one request.
    const size_t maxBytes = size_t(xcb_get_maximum_request_length(c)) * 4 - 64;
    for (const auto& [r, image] : decorations) {
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcb_create_pixmap(c, 32, pixmap, root, uint16_t(r.width()), uint16_t(r.height()));
        const int rowsPerPut = std::max(1, int(maxBytes / size_t(image.bytesPerLine())));
        const xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, pixmap, 0, nullptr);
        for (int y = 0; y < image.height(); y += rowsPerPut) {
            const int rows = std::min(rowsPerPut, image.height() - y);
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(image.width()), uint16_t(rows), 0,
                int16_t(y), 0, 32, uint32_t(image.bytesPerLine() * rows), image.constScanLine(y));
        }
        xcb_free_gc(c, gc);
        const xcb_render_picture_t picture = xcb_generate_id(c);
        xcb_render_create_picture(c, picture, pixmap, m_formats.argb(), 0, nullptr);
        xcb_render_composite(c, XCB_RENDER_PICT_OP_OVER, picture, XCB_NONE, surface.picture, 0, 0, 0, 0, int16_t(r.x()),
            int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height()));
        xcb_render_free_picture(c, picture);
        xcb_free_pixmap(c, pixmap);
    }
}
