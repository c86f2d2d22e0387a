/*
 * Maps rectangles between root-window pixels and per-monitor scaled points. The constructor fixes
 * one origin, and scale() guards each monitor's factor. monitorAt() picks the monitor a pixel
 * falls in, or the nearest one. toPoints(), frame() and toPixels() all scale around that monitor's
 * own top-left, so monitors keep the positions the desktop gives them.
 */
#include "platform/linux/XcbPointSpace.h"

#include <cmath>
#include <limits>

XcbPointSpace::XcbPointSpace(
    QList<XcbMonitor> monitors, QHash<quint32, double> scales, std::optional<quint32> primaryID)
    : m_monitors(std::move(monitors))
    , m_scales(std::move(scales))
    , m_origin(m_monitors.isEmpty() ? QPoint() : m_monitors.first().pixels.topLeft())
{
    // The origin stays at the first monitor's corner when primaryID is empty or matches no
    // monitor; if two monitors share the id, the last one wins.
    for (const XcbMonitor& monitor : m_monitors) {
        if (primaryID && monitor.id == *primaryID)
            m_origin = monitor.pixels.topLeft();
    }
}

double XcbPointSpace::scale(const XcbMonitor& monitor) const
{
    const double k = m_scales.value(monitor.id, 1.0);
    // Zero, negative, NaN or infinite factors fall back to 1, so the divisions in the callers
    // never blow up.
    return k > 0 && std::isfinite(k) ? k : 1.0;
}

const XcbMonitor* XcbPointSpace::monitorAt(const QPoint& pixel) const
{
    const XcbMonitor* nearest = nullptr;
    double best = std::numeric_limits<double>::max();
    for (const XcbMonitor& m : m_monitors) {
        if (m.pixels.contains(pixel))
            return &m;
        // Gap to the rectangle along each axis, zero when the pixel lies within that span; e.g.
        // pixel (2000, 50) against a monitor spanning x 0..1919 and y 0..1079 gives dx 81, dy 0.
        const double dx = std::max({ m.pixels.left() - pixel.x(), 0, pixel.x() - m.pixels.right() });
        const double dy = std::max({ m.pixels.top() - pixel.y(), 0, pixel.y() - m.pixels.bottom() });
        // The strict comparison keeps the earlier monitor on a tie; with no monitors the result is
        // null.
        if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            nearest = &m;
        }
    }
    return nearest;
}

QRectF XcbPointSpace::toPoints(const QRect& pixels) const
{
    const XcbMonitor* monitor = monitorAt(pixels.topLeft());
    if (!monitor)
        return QRectF(pixels);
    const double k = scale(*monitor);
    const QPointF corner = monitor->pixels.topLeft();
    // Example: monitor at (1920, 0) with scale 2 and a rectangle at (2120, 100) gives (1920, 0) +
    // (200, 100) / 2 = (2020, 50), minus the origin.
    const QPointF topLeft = corner + (QPointF(pixels.topLeft()) - corner) / k - QPointF(m_origin);
    return QRectF(topLeft, QSizeF(pixels.width() / k, pixels.height() / k));
}

QRectF XcbPointSpace::frame(const XcbMonitor& monitor) const
{
    const double k = scale(monitor);
    return QRectF(
        QPointF(monitor.pixels.topLeft() - m_origin), QSizeF(monitor.pixels.width() / k, monitor.pixels.height() / k));
}

QRect XcbPointSpace::toPixels(const QRectF& local, const XcbMonitor& monitor) const
{
    const double k = scale(monitor);
    const QRectF scaled(local.x() * k, local.y() * k, local.width() * k, local.height() * k);
    // toAlignedRect rounds outward, so a fractional point edge still covers its pixel; the result
    // never leaves the monitor.
    return scaled.toAlignedRect().translated(monitor.pixels.topLeft()) & monitor.pixels;
}
