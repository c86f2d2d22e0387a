/*
 * Paints in layers: the screen beneath (the backdrop or transparency), the dim over all of it,
 * then the clear and lighter rectangles laid again under their own lighter veil, and finally the
 * decorations with normal blending.
 */
#include "platform/OverlayFrame.h"

#include <QImage>
#include <QPainter>

void OverlayFrame::paint(QPainter& painter, const QSizeF& windowSize, const QImage* backdrop) const
{
    const QRectF all(QPointF(0, 0), windowSize);
    painter.save();
    const bool opaque = backdrop && !backdrop->isNull();
    // The screen beneath: the backdrop, which the next fill veils, or else nothing, which the
    // next fill replaces.
    const auto lay = [&] {
        // Source mode replaces instead of blending, so without a backdrop the next fill writes its
        // colour, alpha included, straight into the device.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        if (opaque) {
            painter.drawImage(all, *backdrop);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    };
    lay();
    painter.fillRect(all, dim);
    const auto showScreen = [&](const QRectF& rect, const QColor& veil) {
        painter.save();
        painter.setClipRect(rect);
        lay();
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
