/*
 * Keeps a cached list of screens: Qt's screens with the primary first, their frames flipped into
 * bottom-left, y-up global points, and each matched to an X RandR monitor id. The constructor
 * watches Qt's screen signals and every screen's own signals, and each of them calls rebuild.
 * rebuild recomputes the whole list and signals only when it differs.
 */
#include "platform/linux/QtScreenProvider.h"

#include "platform/linux/XcbConnection.h"
#include "platform/linux/XcbMonitors.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <cmath>

ScreenProvider& ScreenProvider::system()
{
    // Allocated and never destroyed, so the provider stays valid until the process ends.
    static QtScreenProvider* provider = new QtScreenProvider();
    return *provider;
}

QtScreenProvider::QtScreenProvider(QObject* parent)
    : ScreenProvider(parent)
{
    // Only the xcb platform has monitors to ask about; offscreen and others get no ids.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        m_connection = std::make_unique<XcbConnection>();
    auto* app = qGuiApp;
    // A new screen has its own signals watched before the list is rebuilt with it.
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch(screen);
        rebuild();
    });
    connect(app, &QGuiApplication::screenRemoved, this, &QtScreenProvider::rebuild);
    connect(app, &QGuiApplication::primaryScreenChanged, this, &QtScreenProvider::rebuild);
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    rebuild();
}

QtScreenProvider::~QtScreenProvider() = default;

void QtScreenProvider::watch(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, &QtScreenProvider::rebuild);
    connect(screen, &QScreen::availableGeometryChanged, this, &QtScreenProvider::rebuild);
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, &QtScreenProvider::rebuild);
    connect(screen, &QScreen::physicalDotsPerInchChanged, this, &QtScreenProvider::rebuild);
}

QRectF QtScreenProvider::toGlobal(const QRect& rect) const
{
    // x is shifted by the primary's left edge; y runs up from the primary's bottom to the
    // rectangle's bottom. With a 1920x1080 primary at 0,0, a 1920x1080 rectangle at y 1080, below
    // it, gets y 1080 - 2160 = -1080.
    return QRectF(rect.x() - m_primary.x(), (m_primary.y() + m_primary.height()) - (rect.y() + rect.height()),
        rect.width(), rect.height());
}

void QtScreenProvider::rebuild()
{
    QList<QScreen*> order = QGuiApplication::screens();
    // The primary screen leads the order, so entry 0 of m_order and m_screens is the screen that
    // frames are measured from.
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        order.removeAll(primary);
        order.prepend(primary);
    }
    m_order = order;
    m_primary = order.isEmpty() ? QRect() : order.first()->geometry();

    QList<XcbMonitor> monitors;
    if (m_connection && m_connection->isConnected())
        monitors = XcbMonitors::list(*m_connection);

    QList<ScreenInfo> screens;
    for (QScreen* screen : order) {
        ScreenInfo info;
        info.frame = toGlobal(screen->geometry());
        info.visibleFrame = toGlobal(screen->availableGeometry());
        info.backingScaleFactor = screen->devicePixelRatio();
        info.localizedName = screen->model().isEmpty() ? screen->name() : screen->model();
        // Qt names a screen after its RandR monitor; the pixel rectangle settles any doubt
        // (Qt scales a screen around its top-left corner, which stays in device pixels).
        const QRect native(screen->geometry().topLeft(),
            QSize(int(std::lround(screen->geometry().width() * info.backingScaleFactor)),
                int(std::lround(screen->geometry().height() * info.backingScaleFactor))));
        for (const XcbMonitor& monitor : monitors) {
            if (monitor.name == screen->name()) {
                info.displayID = monitor.id;
                break;
            }
        }
        // Without a name match, the device-pixel rectangle decides; if several monitors match, the
        // last one wins.
        if (!info.displayID) {
            for (const XcbMonitor& monitor : monitors) {
                if (monitor.pixels == native)
                    info.displayID = monitor.id;
            }
        }
        screens.append(info);
    }
    const bool changed = screens != m_screens;
    m_screens = screens;
    if (changed)
        Q_EMIT screenParametersChanged();
}

std::optional<ScreenInfo> QtScreenProvider::mainScreen() const
{
    if (m_screens.isEmpty())
        return std::nullopt;
    // The focused window's screen is found by its position in m_order, which lines up with
    // m_screens; without focus, the primary counts as main.
    if (QWindow* focus = QGuiApplication::focusWindow()) {
        const qsizetype index = m_order.indexOf(focus->screen());
        if (index >= 0 && index < m_screens.size())
            return m_screens.at(index);
    }
    return m_screens.first();
}

QPointF QtScreenProvider::pointerLocation() const
{
    const QPoint p = QCursor::pos();
    // The cursor is flipped the same way as frames, with y measured up from the primary screen's
    // bottom.
    return QPointF(p.x() - m_primary.x(), (m_primary.y() + m_primary.height()) - p.y());
}
