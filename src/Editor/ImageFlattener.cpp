/*
 * Builds the flattened bitmap in one pass: it checks and truncates the area, copies the matching
 * block of base-image rows pixel for pixel, then turns the painter to y up at the area's origin
 * and draws each annotation in list order, so later ones cover earlier ones.
 */
#include "Editor/ImageFlattener.h"

#include "base/LargeImage.h"

#include <QPainter>

#include <cmath>
#include <limits>

std::optional<QImage> ImageFlattener::flatten(const QImage& base, const QRectF& area,
    const QList<Annotation>& annotations, const AnnotationRenderer::Effects& effects)
{
    if (!std::isfinite(area.width()) || !std::isfinite(area.height()) || !std::isfinite(area.x())
        || !std::isfinite(area.y()))
        return std::nullopt;
    // Fractions are dropped, not rounded: a width of 10.9 gives 10 pixels.
    const double width = std::trunc(area.width()), height = std::trunc(area.height());
    if (width <= 0 || height <= 0 || width > std::numeric_limits<int>::max()
        || height > std::numeric_limits<int>::max())
        return std::nullopt;
    const int w = int(width), h = int(height);
    const int x0 = int(std::lround(area.x())), y0 = int(std::lround(area.y()));

    // An opaque capture stays opaque whatever is drawn over it: no alpha channel to encode then.
    QImage result = LargeImage::uninitialized(
        w, h, base.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (result.isNull())
        return std::nullopt;
    // Anything the base image does not cover stays cleared.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    // The bitmap counts rows from the top.
    painter.drawImage(QPointF(0, 0), base, QRectF(x0, base.height() - (y0 + h), w, h));
    // With these three steps, the point (x0, y0) lands on the bitmap's bottom-left corner.
    painter.translate(0, h);
    painter.scale(1, -1);
    painter.translate(-x0, -y0);
    for (const Annotation& annotation : annotations)
        AnnotationRenderer::draw(painter, annotation, effects);
    painter.end();
    return result;
}
