#pragma once

#include "platform/linux/XcbMonitors.h"

#include <QHash>
#include <QRectF>

#include <optional>

// Turns root pixels into the window-list space (points, origin at the primary monitor's
// top-left, y down) the way Qt scales a desktop: each monitor keeps its top-left corner
// and shrinks by its own scale factor around it.
class XcbPointSpace {
public:
    // `scales` by monitor id; a monitor not listed has scale 1. The origin is the top-left of
    // monitor `primaryID` (the screen list's first), else of the first monitor.
    XcbPointSpace(QList<XcbMonitor> monitors, QHash<quint32, double> scales, std::optional<quint32> primaryID = {});

    double scale(const XcbMonitor& monitor) const;
    // A rectangle is scaled by the monitor that holds its top-left corner (else the nearest).
    QRectF toPoints(const QRect& pixels) const;
    // A monitor's own frame in points.
    QRectF frame(const XcbMonitor& monitor) const;
    // A rectangle given in points relative to `monitor`'s top-left, back in root pixels.
    QRect toPixels(const QRectF& local, const XcbMonitor& monitor) const;

    const QList<XcbMonitor>& monitors() const { return m_monitors; }

private:
    const XcbMonitor* monitorAt(const QPoint& pixel) const;

    QList<XcbMonitor> m_monitors;
    QHash<quint32, double> m_scales;
    QPoint m_origin;
};
