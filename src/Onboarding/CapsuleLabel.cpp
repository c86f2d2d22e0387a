/*
 * Draws a label on a pill-shaped background of the fill colour, with a fixed size and small
 * margins so the capsule hugs the text.
 */
#include "Onboarding/CapsuleLabel.h"

#include <QPainter>

CapsuleLabel::CapsuleLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setContentsMargins(6, 2, 6, 2);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CapsuleLabel::setFill(const QColor& fill)
{
    m_fill = fill;
    update();
}

void CapsuleLabel::paintEvent(QPaintEvent* event)
{
    {
        // The inner scope ends this painter before QLabel::paintEvent opens its own to draw the
        // text on top.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        const QRectF bounds = QRectF(rect());
        const qreal radius = bounds.height() / 2;
        painter.drawRoundedRect(bounds, radius, radius);
    }
    QLabel::paintEvent(event);
}
