/*
 * Converts rectangles between Qt's screen coordinates and global points anchored at the primary
 * screen's bottom-left with y up. Both directions flip about the primary screen's bottom edge.
 * With no primary screen the frame is empty, so x is unchanged and y is only negated.
 */
#include "platform/DesktopGeometry.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

// The primary screen's frame in Qt's coordinates; global points start at its bottom-left corner.
QRectF primaryFrame()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? QRectF(primary->geometry()) : QRectF();
}

} // namespace

std::optional<QRectF> DesktopGeometry::primaryVisibleFrame()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return std::nullopt;
    return toGlobal(QRectF(primary->availableGeometry()));
}

QRectF DesktopGeometry::toScreenCoordinates(const QRectF& global)
{
    const QRectF p = primaryFrame();
    const double primaryBottom = p.y() + p.height();
    return QRectF(p.x() + global.x(), primaryBottom - (global.y() + global.height()), global.width(), global.height());
}

QRectF DesktopGeometry::toGlobal(const QRectF& screen)
{
    const QRectF p = primaryFrame();
    const double primaryBottom = p.y() + p.height();
    // Example: with a primary frame of 0,0 1920x1080, a screen rect with y=100 and h=200 becomes
    // global y=1080-300=780.
    return QRectF(screen.x() - p.x(), primaryBottom - (screen.y() + screen.height()), screen.width(), screen.height());
}
