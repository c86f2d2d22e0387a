#pragma once

#include <QRectF>

#include <optional>

// Converts between the application's global points (origin at the primary screen's bottom-left,
// y up) and Qt's screen coordinates (origin top-left, y down) for placing windows.
namespace DesktopGeometry {

// The primary screen's area without panels and docks, in global points; nothing without a screen.
std::optional<QRectF> primaryVisibleFrame();
// A rectangle in global points as Qt's screen coordinates.
QRectF toScreenCoordinates(const QRectF& global);
// A rectangle in Qt's screen coordinates as global points.
QRectF toGlobal(const QRectF& screen);

} // namespace DesktopGeometry
