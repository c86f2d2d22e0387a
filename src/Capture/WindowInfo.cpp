/*
 * Turns the window list's records into WindowInfo values, keeping their order. It drops the
 * windows that cannot be picked and flips each frame into y-up global points using the primary
 * screen's height; visibleWindows also drops the windows that are not on screen.
 */
#include "Capture/WindowInfo.h"

#include <cmath>
#include <limits>

namespace {

bool isRealFrame(const QRectF& r)
{
    // Neither the null rectangle (nothing, or an infinite origin) nor the infinite one.
    const double huge = std::numeric_limits<double>::max() / 4;
    for (double v : { r.x(), r.y(), r.width(), r.height() }) {
        // A non-finite coordinate, or one at a quarter of the double maximum or beyond, rejects
        // the frame, which leaves room for sums such as y + height.
        if (!std::isfinite(v) || std::abs(v) >= huge)
            return false;
    }
    return !r.isNull();
}

} // namespace

QString WindowInfo::summary() const
{
    return appName + QStringLiteral(" \u2014 ") + (title.isEmpty() ? QStringLiteral("(untitled window)") : title);
}

std::optional<WindowInfo> WindowInfo::make(const WindowRecord& window, qint32 ownProcessID, double primaryScreenHeight)
{
    if (!isRealFrame(window.frame))
        return std::nullopt;
    if (!window.owningApplication)
        return std::nullopt;
    if (window.owningApplication->processID == ownProcessID)
        return std::nullopt;
    // Only layer 0 windows are kept.
    if (window.windowLayer != 0)
        return std::nullopt;
    // Written as !(> 40), so a NaN side is skipped too; a side of exactly 40 is skipped.
    if (!(window.frame.width() > 40) || !(window.frame.height() > 40))
        return std::nullopt;

    WindowInfo info;
    info.id = window.windowID;
    info.window = window;
    const QRectF& r = window.frame;
    // Flips y: with a primary height of 1080, a frame at top-left y 100 with height 300 becomes y
    // 1080 − 400 = 680, its bottom edge.
    info.frame = QRectF(r.x(), primaryScreenHeight - (r.y() + r.height()), r.width(), r.height());
    info.appName = window.owningApplication->applicationName;
    info.title = window.title.value_or(QString());
    info.processID = window.owningApplication->processID;
    return info;
}

QList<WindowInfo> WindowInfo::capturableWindows(
    const ShareableContent& content, const QList<ScreenInfo>& screens, qint32 ownProcessID)
{
    // With no screens the height is 0, so every y becomes the negative of the record's bottom
    // edge.
    const double height = screens.isEmpty() ? 0.0 : screens.first().frame.height();
    QList<WindowInfo> result;
    for (const WindowRecord& window : content.windows) {
        if (std::optional<WindowInfo> info = make(window, ownProcessID, height))
            result.append(*info);
    }
    return result;
}

QList<WindowInfo> WindowInfo::visibleWindows(
    const ShareableContent& content, const QList<ScreenInfo>& screens, qint32 ownProcessID)
{
    QList<WindowInfo> result = capturableWindows(content, screens, ownProcessID);
    result.removeIf([](const WindowInfo& info) { return !info.window.isOnScreen; });
    return result;
}
