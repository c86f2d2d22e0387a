#include "platform/linux/XcbOverlayWindowSystem.h"

#include "base/AppError.h"
#include "platform/linux/XcbConnection.h"
#include "platform/linux/XcbDamageWatch.h"
#include "platform/linux/XcbMonitors.h"
#include "platform/linux/XcbScreenSnapshot.h"
#include "platform/linux/XcbShmGrabber.h"

#include <QCoro/QCoroFuture>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <QtGui/qguiapplication_platform.h>

#include <cmath>
#include <cstdlib>

#include <malloc.h>

namespace {

// Monitors come and go rarely; pictures of areas no longer asked for are dropped beyond this.
constexpr qsizetype keptSnapshots = 8;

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

} // namespace

OverlayWindowSystem& OverlayWindowSystem::system()
{
    static XcbOverlayWindowSystem* windowSystem = new XcbOverlayWindowSystem();
    return *windowSystem;
}

XcbOverlayWindowSystem::XcbOverlayWindowSystem(QByteArray displayName)
    : m_displayName(std::move(displayName))
    , m_screenNumber(screenNumberOf(m_displayName))
{
}

XcbOverlayWindowSystem::~XcbOverlayWindowSystem() = default;

xcb_connection_t* XcbOverlayWindowSystem::qtConnection() const
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

bool XcbOverlayWindowSystem::connect()
{
    if (m_connection && m_connection->isConnected())
        return true;
    m_grabber.reset();
    m_snapshots.clear();
    m_connection = std::make_shared<XcbConnection>(m_displayName);
    if (!m_connection->isConnected())
        return false;
    m_grabber = std::make_unique<XcbShmGrabber>(m_connection);
    return true;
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

QImage XcbOverlayWindowSystem::grabScreen(const ScreenInfo& screen)
{
    const double k = screen.backingScaleFactor;
    const QSize pixels(int(std::lround(screen.frame.width() * k)), int(std::lround(screen.frame.height() * k)));
    QImage image;
    if (connect()) {
        const QRect area = pixelArea(screen);
        try {
            if (!area.isEmpty()) {
                std::shared_ptr<XcbScreenSnapshot> snapshot = m_snapshots.value(area);
                if (!snapshot) {
                    if (m_snapshots.size() >= keptSnapshots)
                        m_snapshots.clear();
                    snapshot = std::make_shared<XcbScreenSnapshot>(m_connection);
                    m_snapshots.insert(area, snapshot);
                }
                image = snapshot->take(area);
            }
        } catch (const AppError&) {
            // Without shared memory (a remote server): an ordinary grab, copied.
            try {
                image = m_grabber->grab(m_connection->root(), area);
            } catch (const AppError&) {
                // An unreadable screen leaves the overlay dark beneath its dim; it still works.
            }
        }
    }
    if (image.size() != pixels) {
        QImage sized(pixels.isEmpty() ? QSize(1, 1) : pixels, QImage::Format_RGB32);
        sized.fill(Qt::black);
        if (!image.isNull()) {
            QPainter painter(&sized);
            painter.drawImage(QPoint(0, 0), image);
        }
        image = std::move(sized);
    }
    image.setDevicePixelRatio(k);
    return image;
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

void XcbOverlayWindowSystem::orderFront(QWidget& window, bool makeKey)
{
    window.show();
    window.raise();
    if (!makeKey)
        return;
    // An override-redirect window is given the focus directly, not through the manager.
    window.activateWindow();
    grabKeyboard(QPointer<QWidget>(&window), 0);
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
    window.hide();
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
    // in their own time: wait until the screen has stopped changing for a moment. A
    // connection of its own, since the wait reads every event that arrives on it.
    const QByteArray displayName = m_displayName;
    co_await QtConcurrent::run([displayName] {
        auto connection = std::make_shared<XcbConnection>(displayName);
        if (!connection->isConnected())
            return;
        XcbDamageWatch watch(connection, { connection->root() });
        watch.waitUntilQuiet(settleQuietMs, settleLimitMs);
    });
}

void XcbOverlayWindowSystem::releaseWarmResources()
{
    // A picture still shown keeps its segment alive until it goes; none is by now.
    m_snapshots.clear();
    // The overlay's windows were freed just before: their backing stores and the small
    // allocations of a selection leave free memory inside the allocator's heaps, which it
    // keeps unless told.
    malloc_trim(0);
}
