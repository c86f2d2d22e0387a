#include "platform/OverlayFrame.h"

#include <QImage>
#include <QPainter>

void OverlayFrame::paint(QPainter& painter, const QSizeF& windowSize, const QImage* backdrop) const
{
    const QRectF all(QPointF(0, 0), windowSize);
    painter.save();
    const bool opaque = backdrop && !backdrop->isNull();
    if (opaque) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(all, *backdrop);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    }
    painter.fillRect(all, dim);
    const auto showScreen = [&](const QRectF& rect, const QColor& veil) {
        painter.save();
        painter.setClipRect(rect);
        if (opaque) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(all, *backdrop);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        } else {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
        }
        painter.fillRect(rect, veil);
        painter.restore();
    };
    if (clear)
        showScreen(*clear, Qt::transparent);
    if (lighter)
        showScreen(*lighter, lighterDim);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (drawDecorations)
        drawDecorations(painter);
    painter.restore();
}
