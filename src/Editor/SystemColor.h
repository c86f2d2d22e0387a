#pragma once

#include <QColor>

// The desktop's named accent colours as the editor uses them. They are fixed sRGB values so a
// colour chosen once compares equal to the same named colour later.
namespace SystemColor {

inline QColor red()
{
    return QColor(255, 59, 48);
}

inline QColor gray()
{
    return QColor(142, 142, 147);
}

} // namespace SystemColor
