/*
 * Paints the status hint as a rounded translucent plate with wrapped text, sizes the plate from
 * the text's bounding box, and reports the text to accessibility clients. placeIn stores its area,
 * and setText places the plate again within that area, so the plate stays anchored at the
 * bottom-left as the text changes. An empty area leaves the geometry untouched. The accessibility
 * factory is installed on first construction and hands out an interface whose name is read from
 * text().
 */
#include "Editor/StatusHintView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// The translucent plate stands in for the desktop's blurred material.
constexpr double plateOpacity = 0.85;
constexpr double captionScale = 0.85;
constexpr int textFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

// The hint is painted, not a label: a screen reader learns it from here, as static text.
class StatusHintAccessible : public QAccessibleWidget {
public:
    explicit StatusHintAccessible(StatusHintView* view)
        : QAccessibleWidget(view, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<StatusHintView*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

// The match is on the class name string; returning null for every other object lets Qt try its
// other factories.
QAccessibleInterface* statusHintAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("StatusHintView") && object && object->isWidgetType())
        return new StatusHintAccessible(static_cast<StatusHintView*>(object));
    return nullptr;
}

} // namespace

StatusHintView::StatusHintView(QWidget* parent)
    : QWidget(parent)
{
    // A function-local static initialised by a comma expression calls installFactory exactly once,
    // the first time any hint is built, however many hints are made.
    static const bool factoryInstalled = (QAccessible::installFactory(&statusHintAccessible), true);
    Q_UNUSED(factoryInstalled);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * captionScale);
    setFont(caption);
}

void StatusHintView::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    // Placing again before update lets the plate grow or shrink with the new text; before the
    // first placeIn, m_area is empty and nothing moves.
    placeIn(m_area);
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
    update();
}

QRect StatusHintView::textRect(int maximumWidth) const
{
    // The huge height leaves wrapping limited only by width, and clamping the width to 1 keeps a
    // too-narrow area from giving a zero or negative rectangle.
    return fontMetrics().boundingRect(QRect(0, 0, std::max(1, maximumWidth), 100000), textFlags, m_text);
}

void StatusHintView::placeIn(const QRect& area)
{
    m_area = area;
    if (area.isEmpty())
        return;
    // E.g. an area 300 wide leaves 300 - 20 - 20 = 260 for the text, and the plate is then at most
    // 280 wide.
    const int maximumTextWidth = area.width() - 2 * outerPadding - 2 * paddingX;
    const QRect text = textRect(maximumTextWidth);
    const QSize plate(text.width() + 2 * paddingX, text.height() + 2 * paddingY);
    // The plate's bottom edge sits outerPadding above the area's bottom, so extra wrapped lines
    // make it grow upwards.
    setGeometry(area.x() + outerPadding, area.y() + area.height() - outerPadding - plate.height(), plate.width(),
        plate.height());
    raise();
}

void StatusHintView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    QColor ground = palette().color(QPalette::Window);
    ground.setAlphaF(plateOpacity);
    painter.fillPath(plate, ground);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect().adjusted(paddingX, paddingY, -paddingX, -paddingY), textFlags, m_text);
}
