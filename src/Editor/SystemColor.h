#pragma once

#include <QColor>

// The desktop's named accent colours as the editor uses them: fixed sRGB values close to the
// usual named system colours. A named colour is kept in the HSV form, so it compares equal only to
// the same named colour: a colour typed as a code (plain RGB) never equals a named one, even when
// it shows the same value. The colour picker marks its swatches by that identity.
namespace SystemColor {

inline QColor named(int red, int green, int blue)
{
    return QColor(red, green, blue).toHsv();
}

inline QColor red()
{
    return named(255, 59, 48);
}

inline QColor orange()
{
    return named(255, 149, 0);
}

inline QColor yellow()
{
    return named(255, 204, 0);
}

inline QColor green()
{
    return named(52, 199, 89);
}

inline QColor mint()
{
    return named(0, 199, 190);
}

inline QColor teal()
{
    return named(48, 176, 199);
}

inline QColor blue()
{
    return named(0, 122, 255);
}

inline QColor indigo()
{
    return named(88, 86, 214);
}

inline QColor purple()
{
    return named(175, 82, 222);
}

inline QColor pink()
{
    return named(255, 45, 85);
}

inline QColor gray()
{
    return named(142, 142, 147);
}

inline QColor black()
{
    return named(0, 0, 0);
}

inline QColor white()
{
    return named(255, 255, 255);
}

} // namespace SystemColor
