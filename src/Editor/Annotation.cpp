/*
 * Computes an annotation's bounding box from its shape, and scales all of its geometry into a new
 * box. Line width and font size scale by the smaller factor, with floors.
 */
#include "Editor/Annotation.h"

#include "Editor/SystemColor.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double minimumBoxSide = 8;
constexpr double degenerateSide = 0.001;

} // namespace

Annotation::Annotation(AnnotationKind kind)
    : kind(kind)
    , color(SystemColor::red())
{
}

QRectF Annotation::boundingBox() const
{
    const double w = lineWidth;
    switch (AnnotationKinds::shape(kind)) {
    case AnnotationShape::segment:
        // Grown by the line width on each side: from (10, 10) to (50, 30) with width 4 gives (6,
        // 6, 48, 28).
        return QRectF(std::min(startPoint.x(), endPoint.x()) - w, std::min(startPoint.y(), endPoint.y()) - w,
            std::abs(endPoint.x() - startPoint.x()) + 2 * w, std::abs(endPoint.y() - startPoint.y()) + 2 * w);
    case AnnotationShape::path: {
        if (points.isEmpty())
            return QRectF(0, 0, 0, 0);
        double minX = points.first().x(), maxX = minX, minY = points.first().y(), maxY = minY;
        for (const QPointF& p : points) {
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
        return QRectF(minX - w, minY - w, maxX - minX + 2 * w, maxY - minY + 2 * w);
    }
    case AnnotationShape::box:
        break;
    }
    return rect;
}

void Annotation::resize(const QRectF& box)
{
    const QRectF old = boundingBox();
    // Avoids dividing by a near-zero side; the negated comparison also rejects NaN.
    if (!(old.width() > degenerateSide) || !(old.height() > degenerateSide))
        return;
    if (box.width() < minimumBoxSide || box.height() < minimumBoxSide)
        return;
    // Going from 100 × 50 to 200 × 25 gives sx 2 and sy 0.5; every point field is mapped, whatever
    // the kind.
    const double sx = box.width() / old.width();
    const double sy = box.height() / old.height();
    const auto map
        = [&](const QPointF& p) { return QPointF(box.x() + (p.x() - old.x()) * sx, box.y() + (p.y() - old.y()) * sy); };
    rect = box;
    startPoint = map(startPoint);
    endPoint = map(endPoint);
    for (QPointF& p : points)
        p = map(p);
    // With k 0.5 a width of 4 becomes 2, while a width of 1.5 would stop at the floor of 1; the
    // font size stops at 8.
    const double k = std::min(sx, sy);
    lineWidth = std::max(lineWidth * k, 1.0);
    fontSize = std::max(fontSize * k, 8.0);
}
