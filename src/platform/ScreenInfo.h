#pragma once

#include <QRectF>
#include <QString>

#include <optional>

// One monitor as the desktop reports it. Frames are global points with the origin at the
// primary screen's bottom-left, y up; the primary screen's frame starts at (0, 0).
struct ScreenInfo {
    // Stable while the monitor is connected; matches DisplayRecord::displayID.
    std::optional<quint32> displayID;
    QRectF frame;
    QRectF visibleFrame; // without panels and docks
    double backingScaleFactor = 1.0;
    QString localizedName;

    friend bool operator==(const ScreenInfo&, const ScreenInfo&) = default;
};
