#pragma once

#include <QColor>
#include <QPalette>

// The desktop colours the editor's controls are drawn in, taken from the widget palette so they
// follow light and dark themes.
namespace EditorPalette {

inline QColor accent(const QPalette& palette)
{
    return palette.color(QPalette::Highlight);
}

// Thin lines between and around controls.
inline QColor separator(const QPalette& palette)
{
    QColor line = palette.color(QPalette::WindowText);
    line.setAlphaF(0.25);
    return line;
}

inline QColor controlBackground(const QPalette& palette)
{
    return palette.color(QPalette::Base);
}

inline QColor secondaryText(const QPalette& palette)
{
    return palette.color(QPalette::PlaceholderText);
}

} // namespace EditorPalette
