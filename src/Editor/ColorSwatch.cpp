/*
 * Paints a filled circle of a fixed diameter, centred in the button, then an outline whose colour
 * and width follow the marked state. setColor() and setMarked() repaint only when the value
 * actually changes.
 */
#include "Editor/ColorSwatch.h"

#include "Editor/EditorPalette.h"

#include <QPainter>

namespace {

constexpr double markedOutlineWidth = 2.5;
constexpr double plainOutlineWidth = 1;

} // namespace

ColorSwatch::ColorSwatch(const QColor& color, int diameter, QWidget* parent)
    : QAbstractButton(parent)
    , m_color(color)
    , m_diameter(diameter)
{
    // A click on a swatch does not take keyboard focus from other widgets.
    setFocusPolicy(Qt::NoFocus);
}

void ColorSwatch::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void ColorSwatch::setMarked(bool marked)
{
    if (m_marked == marked)
        return;
    m_marked = marked;
    update();
}

QSize ColorSwatch::sizeHint() const
{
    return QSize(m_diameter, m_diameter);
}

void ColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle((width() - m_diameter) / 2.0, (height() - m_diameter) / 2.0, m_diameter, m_diameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(circle);
    const double outline = m_marked ? markedOutlineWidth : plainOutlineWidth;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(m_marked ? EditorPalette::accent(palette()) : EditorPalette::separator(palette()), outline));
    // The stroke is centred on its path, so insetting the path by half the stroke width keeps the
    // outline inside the circle. At a diameter of 26 and an outline of 2.5, the path is 23.5
    // across and the stroke covers 0 to 2.5 in from the edge.
    painter.drawEllipse(circle.adjusted(outline / 2, outline / 2, -outline / 2, -outline / 2));
}
