#include "UI/TextStyle.h"

#include <QApplication>

#include <algorithm>

namespace {

struct StyleRow {
    TextStyle::Style style;
    double scale; // of the application font
    QFont::Weight weight;
};

// Ratios of the usual type ramp, with the small styles kept larger than their originals:
// desktop base fonts are smaller to begin with, and 7-point text is unreadable.
constexpr StyleRow rows[] = {
    { TextStyle::Style::title2, 1.35, QFont::Normal },
    { TextStyle::Style::headline, 1.0, QFont::DemiBold },
    { TextStyle::Style::body, 1.0, QFont::Normal },
    { TextStyle::Style::callout, 0.95, QFont::Normal },
    { TextStyle::Style::caption, 0.85, QFont::Normal },
    { TextStyle::Style::caption2, 0.8, QFont::Normal },
};

constexpr double smallestPointSize = 7.0;

bool isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

} // namespace

QFont TextStyle::font(Style style, std::optional<QFont::Weight> weight)
{
    QFont font = QApplication::font();
    const StyleRow& row
        = *std::find_if(std::begin(rows), std::end(rows), [&](const StyleRow& r) { return r.style == style; });
    if (font.pointSizeF() > 0)
        font.setPointSizeF(std::max(smallestPointSize, font.pointSizeF() * row.scale));
    else
        font.setPixelSize(std::max(9, int(font.pixelSize() * row.scale + 0.5)));
    font.setWeight(weight.value_or(row.weight));
    return font;
}

QColor TextStyle::secondary(const QPalette& palette)
{
    const QColor text = palette.color(QPalette::WindowText);
    const QColor window = palette.color(QPalette::Window);
    // A blend rather than transparency, so text drawn on cards of another colour looks the same.
    constexpr double share = 0.62;
    return QColor::fromRgbF(float(text.redF() * share + window.redF() * (1 - share)),
        float(text.greenF() * share + window.greenF() * (1 - share)),
        float(text.blueF() * share + window.blueF() * (1 - share)));
}

QColor TextStyle::accent(const QPalette& palette)
{
    return palette.color(QPalette::Highlight);
}

QColor TextStyle::green(const QPalette& palette)
{
    return isDark(palette) ? QColor(48, 209, 88) : QColor(36, 138, 61);
}

QColor TextStyle::orange(const QPalette& palette)
{
    return isDark(palette) ? QColor(255, 159, 10) : QColor(196, 100, 0);
}
