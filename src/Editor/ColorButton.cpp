#include "Editor/ColorButton.h"

#include "Editor/EditorIcons.h"
#include "Editor/EditorPalette.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double cornerRadius = 6;
constexpr double swatchDiameter = 14;
constexpr double swatchRimOpacity = 0.6;
constexpr int chevronSize = 9;
constexpr int itemSpacing = 4;

} // namespace

ColorButton::ColorButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setFixedSize(frameWidth, frameHeight);
    setFocusPolicy(Qt::NoFocus);
}

void ColorButton::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void ColorButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(plate, EditorPalette::controlBackground(palette()));
    if (isDown())
        painter.setOpacity(0.55);

    // The swatch and the chevron as one row, centred.
    const double rowWidth = swatchDiameter + itemSpacing + chevronSize;
    const double left = (width() - rowWidth) / 2;
    const QRectF swatch(left, (height() - swatchDiameter) / 2, swatchDiameter, swatchDiameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(swatch);
    QColor rim(Qt::white);
    rim.setAlphaF(swatchRimOpacity);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(rim, 1));
    painter.drawEllipse(swatch.adjusted(0.5, 0.5, -0.5, -0.5));

    const QRect chevron(
        int(left + swatchDiameter + itemSpacing), (height() - chevronSize) / 2, chevronSize, chevronSize);
    EditorIcons::bundledIcon(QStringLiteral("chevron.down"), EditorPalette::secondaryText(palette()))
        .paint(&painter, chevron);

    painter.setOpacity(1);
    painter.setPen(QPen(EditorPalette::separator(palette()), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
}
