/*
 * Decides whether an image point lands on an annotation, using the geometry its kind's shape
 * names. Segments and paths are hit by distance to their lines within the tolerance. Boxes are hit
 * only inside their rect. topmost walks the list from its end, so where annotations overlap, the
 * one drawn last wins.
 */
#include "Editor/AnnotationHitTest.h"

#include <algorithm>
#include <cmath>

namespace {

// A box holds the points on its lower edges but not those on its upper ones, so boxes that
// share an edge never both hold a point of it.
bool contains(const QRectF& r, const QPointF& p)
{
    return p.x() >= r.x() && p.x() < r.x() + r.width() && p.y() >= r.y() && p.y() < r.y() + r.height();
}

} // namespace

double AnnotationHitTest::segmentDistance(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF d = b - a;
    const double lengthSquared = QPointF::dotProduct(d, d);
    if (lengthSquared < 0.0001)
        return std::hypot(p.x() - a.x(), p.y() - a.y());
    // u is where p projects onto a–b, clamped to the ends: for a=(0,0), b=(10,0), p=(15,3), u=1.5
    // becomes 1, nearest is (10,0) and the distance is about 5.83.
    const double u = std::clamp(QPointF::dotProduct(p - a, d) / lengthSquared, 0.0, 1.0);
    const QPointF nearest = a + u * d;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

bool AnnotationHitTest::hits(const Annotation& annotation, const QPointF& p, double tolerance)
{
    switch (AnnotationKinds::shape(annotation.kind)) {
    case AnnotationShape::segment:
        return segmentDistance(p, annotation.startPoint, annotation.endPoint) <= tolerance;
    case AnnotationShape::path: {
        const QList<QPointF>& points = annotation.points;
        // A lone point counts as a square reaching lineWidth on each side of it, whatever the
        // tolerance. An empty path skips the loop below and is never hit.
        if (points.size() == 1) {
            const double w = annotation.lineWidth;
            const QPointF c = points.first();
            return contains(QRectF(c.x() - w, c.y() - w, 2 * w, 2 * w), p);
        }
        for (qsizetype i = 1; i < points.size(); ++i) {
            if (segmentDistance(p, points[i - 1], points[i]) <= tolerance)
                return true;
        }
        return false;
    }
    // Boxes fall through to the containment test, and the tolerance plays no part.
    case AnnotationShape::box:
        break;
    }
    return contains(annotation.rect, p);
}

std::optional<Annotation> AnnotationHitTest::topmost(
    const QList<Annotation>& annotations, const QPointF& p, double tolerance)
{
    for (auto it = annotations.crbegin(); it != annotations.crend(); ++it) {
        if (hits(*it, p, tolerance))
            return *it;
    }
    return std::nullopt;
}
