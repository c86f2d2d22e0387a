#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

#include <span>

// Our bundled line drawings paint in "currentColor", so one drawing serves every colour a
// window needs; this renders one of them in a given colour at fixed pixel sizes.
namespace TintedSvgIcon {

// An empty icon when the resource cannot be read. Main thread only: rendered icons are cached
// by drawing and colour.
QIcon render(const QString& resourcePath, const QColor& color, std::span<const int> pixelSizes);

} // namespace TintedSvgIcon
