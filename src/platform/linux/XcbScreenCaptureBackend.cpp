/*
 * Serves window lists and still images for the capture API on X11. system() builds one backend on
 * its first call, feeds it the screen list and keeps that list current. It also restarts an idle
 * timer on each capture, so the kept grab memory is released after warmPeriod. Every public entry
 * takes m_mutex and calls connect() first. Listing and display capture rebuild a point space from
 * the current monitors and the scales set by setScreens(). A capture grabs from the root or from
 * one window, then may erase excluded windows, paint the pointer, and scale to the asked size.
 */
#include "platform/linux/XcbScreenCaptureBackend.h"

#include "base/HeapRelease.h"
#include "base/IdleRelease.h"
#include "platform/BundleInfo.h"
#include "platform/ScreenProvider.h"
#include "platform/linux/XcbConnection.h"
#include "platform/linux/XcbCursorOverlay.h"
#include "platform/linux/XcbError.h"
#include "platform/linux/XcbMonitors.h"
#include "platform/linux/XcbPointSpace.h"
#include "platform/linux/XcbShmGrabber.h"
#include "platform/linux/XcbWindowEraser.h"
#include "platform/linux/XcbWindowGrabber.h"
#include "platform/linux/XcbWindowList.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>

#include <cmath>

namespace {

// Reads the kernel's short command name of the process; when the entry cannot be opened, the name
// is empty.
QString processName(qint32 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(comm.readAll()).trimmed();
}

// Who owns a window: _NET_WM_PID says which process, WM_CLASS what application it is.
// Our own process is named by its bundle identifier, so display filters can leave it out.
std::optional<ApplicationRecord> owningApplication(const XcbWindow& window)
{
    // With neither a pid nor a class, the window gets no application record.
    if (!window.processID && window.className.isEmpty())
        return std::nullopt;
    ApplicationRecord app;
    app.processID = window.processID.value_or(0);
    app.applicationName = window.className;
    app.bundleIdentifier = window.className;
    // Our own windows are matched by pid and take the bundle's identifier and display name.
    if (window.processID && *window.processID == qint32(QCoreApplication::applicationPid())) {
        const BundleInfo& bundle = BundleInfo::main();
        app.bundleIdentifier = bundle.bundleIdentifier().value_or(QString());
        app.applicationName = bundle.string(BundleInfo::displayNameKey).value_or(window.className);
    } else if (app.applicationName.isEmpty() && window.processID) {
        app.applicationName = processName(*window.processID);
    }
    return app;
}

QImage scaledTo(QImage image, const StreamConfiguration& configuration)
{
    const QSize wanted(configuration.width, configuration.height);
    // A zero width or height keeps the grabbed size; otherwise the image is stretched to the exact
    // size, ignoring aspect.
    if (wanted.isEmpty() || wanted == image.size())
        return image;
    return image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

ScreenCaptureBackend& ScreenCaptureBackend::system()
{
    // First called on the main thread (CaptureEngine::shared() does), as the screen list is
    // Qt's and lives there.
    static XcbScreenCaptureBackend* backend = [] {
        auto* created = new XcbScreenCaptureBackend();
        ScreenProvider& screens = ScreenProvider::system();
        const auto update = [created, &screens] { created->setScreens(screens.screens()); };
        update();
        // The screens are read again each time their parameters change; the provider is the
        // context, so the connection ends with it.
        QObject::connect(&screens, &ScreenProvider::screenParametersChanged, &screens, update);
        // As a function-local static, the timer lives as long as the program, and the observer
        // lambda uses it without capturing it.
        static IdleRelease warm(XcbScreenCaptureBackend::warmPeriod, [created] { created->releaseWarmMemory(); });
        created->setCaptureObserver([] { warm.restart(); });
        return created;
    }();
    return *backend;
}

XcbScreenCaptureBackend::XcbScreenCaptureBackend(QByteArray displayName)
    : m_displayName(std::move(displayName))
{
}

XcbScreenCaptureBackend::~XcbScreenCaptureBackend() = default;

void XcbScreenCaptureBackend::setScreens(const QList<ScreenInfo>& screens)
{
    std::lock_guard lock(m_mutex);
    // The table is replaced as a whole; screens without a displayID are left out and get scale 1
    // in XcbPointSpace.
    m_scales.clear();
    for (const ScreenInfo& screen : screens) {
        if (screen.displayID)
            m_scales.insert(*screen.displayID, screen.backingScaleFactor);
    }
    // The first screen's id, which may itself be empty; XcbPointSpace then takes the first monitor
    // as the origin.
    m_primaryID = screens.isEmpty() ? std::nullopt : screens.first().displayID;
}

bool XcbScreenCaptureBackend::connect()
{
    if (m_connection && m_connection->isConnected())
        return true;
    // A server that went away stays gone for us: a new one under the same name is another
    // desktop, and Qt's own connection has ended this program by then anyway.
    if (m_grabber)
        return false;
    // Reached only until a connection first succeeds: m_grabber is made only alongside a live
    // connection, so a failed attempt leaves it null and the next call tries again.
    m_connection = std::make_shared<XcbConnection>(m_displayName);
    if (!m_connection->isConnected())
        return false;
    m_grabber = std::make_unique<XcbShmGrabber>(m_connection);
    return true;
}

bool XcbScreenCaptureBackend::preflightAccess()
{
    std::lock_guard lock(m_mutex);
    // sync() makes a round trip, so true means the server actually answered.
    return connect() && m_connection->sync();
}

bool XcbScreenCaptureBackend::requestAccess()
{
    // X11 has no consent prompt: whoever reaches the server may read it.
    return preflightAccess();
}

ShareableContent XcbScreenCaptureBackend::shareableContent()
{
    std::lock_guard lock(m_mutex);
    if (!connect())
        throw AppError(QStringLiteral("Could not connect to the X server"));
    // Monitors are listed on every call, so a layout change shows up even before setScreens()
    // hears of it.
    const XcbPointSpace space(XcbMonitors::list(*m_connection), m_scales, m_primaryID);
    ShareableContent content;
    for (const XcbMonitor& monitor : space.monitors()) {
        const QRectF frame = space.frame(monitor);
        // The last two fields are the frame's size in points, rounded to whole numbers.
        content.displays.append(
            DisplayRecord { monitor.id, frame, int(std::lround(frame.width())), int(std::lround(frame.height())) });
    }
    QSet<QString> seen;
    for (const XcbWindow& window : XcbWindowList::list(*m_connection)) {
        WindowRecord record;
        record.windowID = window.id;
        record.frame = space.toPoints(window.pixels);
        record.title = window.title;
        record.windowLayer = window.layer;
        record.isOnScreen = window.viewable;
        record.owningApplication = owningApplication(window);
        if (record.owningApplication) {
            const ApplicationRecord& app = *record.owningApplication;
            // Pid and bundle identifier together form the key, so each application is listed once
            // however many windows it has.
            const QString key = QString::number(app.processID) + QLatin1Char('\n') + app.bundleIdentifier;
            if (!seen.contains(key)) {
                seen.insert(key);
                content.applications.append(app);
            }
        }
        content.windows.append(record);
    }
    // Checked after the loop so that a list cut short by a lost server becomes an error rather
    // than a partial result.
    if (!m_connection->isConnected())
        throw XcbError::serverGone();
    return content;
}

QImage XcbScreenCaptureBackend::captureImage(const ContentFilter& filter, const StreamConfiguration& configuration)
{
    std::lock_guard lock(m_mutex);
    if (!connect())
        throw XcbError::serverGone();
    // The observer runs under the lock before the grab, so even a request that later throws
    // restarts the warm period.
    if (m_captureObserver)
        m_captureObserver();
    return filter.kind == ContentFilter::Kind::window ? captureWindow(filter, configuration)
                                                      : captureDisplay(filter, configuration);
}

// The grabber's memory is freed under the lock; the heap trim runs after the lock is released, so
// captures are not held up by it.
void XcbScreenCaptureBackend::releaseWarmMemory()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_grabber)
            m_grabber->releaseMemory();
    }
    HeapRelease::trim();
}

QImage XcbScreenCaptureBackend::captureDisplay(const ContentFilter& filter, const StreamConfiguration& configuration)
{
    const XcbPointSpace space(XcbMonitors::list(*m_connection), m_scales, m_primaryID);
    const XcbMonitor* monitor = nullptr;
    for (const XcbMonitor& m : space.monitors()) {
        // If ids repeat, the last matching monitor is used.
        if (m.id == filter.display.displayID)
            monitor = &m;
    }
    if (!monitor)
        throw AppError(QStringLiteral("The display is no longer connected"));
    QRect area = monitor->pixels & m_connection->rootRect();
    if (configuration.sourceRect)
        area &= space.toPixels(*configuration.sourceRect, *monitor);
    if (area.isEmpty())
        throw AppError(QStringLiteral("The area is not on the screen"));

    QSet<qint32> excludedProcesses;
    for (const ApplicationRecord& app : filter.excludedApplications) {
        // Only positive pids are collected, so an application without a pid cannot be excluded.
        if (app.processID > 0)
            excludedProcesses.insert(app.processID);
    }
    QImage image = m_grabber->grab(m_connection->root(), area);
    if (!excludedProcesses.isEmpty()) {
        // The top-level windows of the excluded processes; the eraser repaints their pixels from
        // what lies beneath them.
        const QSet<xcb_window_t> ours = XcbWindowList::topLevelsOf(*m_connection, excludedProcesses);
        const auto isOurs = [&ours](xcb_window_t top) { return ours.contains(top); };
        XcbWindowEraser(m_connection, *m_grabber).erase(image, area, isOurs);
    }
    if (configuration.showsCursor)
        XcbCursorOverlay(m_connection).paint(image, area);
    return scaledTo(std::move(image), configuration);
}

QImage XcbScreenCaptureBackend::captureWindow(const ContentFilter& filter, const StreamConfiguration& configuration)
{
    if (!filter.window)
        throw AppError(QStringLiteral("No window to capture"));
    const xcb_window_t window = filter.window->windowID;
    // The window is grabbed at its own size; the pointer needs the window's origin in root
    // coordinates.
    QImage image = XcbWindowGrabber(m_connection, *m_grabber).grab(window);
    if (configuration.showsCursor) {
        xcb_connection_t* c = m_connection->get();
        XcbReply<xcb_translate_coordinates_reply_t> position(xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, window, m_connection->root(), 0, 0), nullptr));
        // If the translation fails, the pointer is simply left out.
        if (position)
            XcbCursorOverlay(m_connection).paint(image, QRect(QPoint(position->dst_x, position->dst_y), image.size()));
    }
    return scaledTo(std::move(image), configuration);
}
