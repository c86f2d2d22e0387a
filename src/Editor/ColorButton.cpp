/*
 * Draws the toolbar's colour button and gives it an accessibility interface in which the open
 * picker appears as the button's child. The constructor installs, once per process, a factory that
 * wraps each ColorButton in a drop-down-button interface. That interface reports a child only
 * while the popup is set and visible, and offers a press action that clicks the button. setPopup
 * announces a reorder so assistive tools read the children again. paintEvent draws the plate, the
 * swatch with its rim, the chevron and the outline.
 */
#include "Editor/ColorButton.h"

#include "Editor/EditorIcons.h"
#include "Editor/EditorPalette.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double cornerRadius = 6;
constexpr double swatchDiameter = 14;
constexpr double swatchRimOpacity = 0.6;
constexpr int chevronSize = 9;
constexpr int itemSpacing = 4;

class ColorButtonAccessible : public QAccessibleWidget {
public:
    explicit ColorButtonAccessible(ColorButton* button)
        : QAccessibleWidget(button, QAccessible::ButtonDropDown)
    {
    }

    QStringList actionNames() const override { return QAccessibleWidget::actionNames() << pressAction(); }
    void doAction(const QString& name) override
    {
        // The press action clicks the button; any other action goes to the base class.
        if (name == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }

    int childCount() const override { return popup() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && popup() ? QAccessible::queryAccessibleInterface(popup()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && popup() && child->object() == popup() ? 0 : -1;
    }

private:
    ColorButton* button() const { return static_cast<ColorButton*>(widget()); }
    // A hidden picker counts as no child, which keeps childCount, child and indexOfChild in
    // agreement.
    QWidget* popup() const
    {
        QWidget* open = button()->popup();
        return open && open->isVisible() ? open : nullptr;
    }
};

QAccessibleInterface* colorButtonAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("ColorButton") && object && object->isWidgetType())
        return new ColorButtonAccessible(static_cast<ColorButton*>(object));
    // Null for any other class leaves that object to Qt's other factories.
    return nullptr;
}

} // namespace

ColorButton::ColorButton(QWidget* parent)
    : QAbstractButton(parent)
{
    // A function-local static is initialised once, so the factory is installed once however many
    // buttons are built.
    static const bool factoryInstalled = (QAccessible::installFactory(&colorButtonAccessible), true);
    Q_UNUSED(factoryInstalled);
    setFixedSize(frameWidth, frameHeight);
    setFocusPolicy(Qt::NoFocus);
}

void ColorButton::setPopup(QWidget* popup)
{
    m_popup = popup;
    // ObjectReorder tells assistive tools that the button's children may have changed.
    QAccessibleEvent reordered(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reordered);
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
    // With 14 + 4 + 9 = 27 points of row on the 44-point frame, left is 8.5, and the swatch's top
    // is (26 - 14) / 2 = 6.
    const double left = (width() - rowWidth) / 2;
    const QRectF swatch(left, (height() - swatchDiameter) / 2, swatchDiameter, swatchDiameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(swatch);
    QColor rim(Qt::white);
    rim.setAlphaF(swatchRimOpacity);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(rim, 1));
    // The half-point inset puts the 1-point rim on pixel centres, inside the fill.
    painter.drawEllipse(swatch.adjusted(0.5, 0.5, -0.5, -0.5));

    const QRect chevron(
        int(left + swatchDiameter + itemSpacing), (height() - chevronSize) / 2, chevronSize, chevronSize);
    EditorIcons::bundledIcon(QStringLiteral("chevron.down"), EditorPalette::secondaryText(palette()))
        .paint(&painter, chevron);

    painter.setOpacity(1);
    painter.setPen(QPen(EditorPalette::separator(palette()), 1));
    // The radius shrinks by the same 0.5 as the inset, so the outline follows the plate's curve.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
}
