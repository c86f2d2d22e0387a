/*
 * Pure geometry for pointer gestures on annotations: a rectangle spanned by two points, a segment
 * end snapped to horizontal, vertical or diagonal, a box resized by one of eight handles, and an
 * annotation translated whole. A draft is begun with startDraft, updated by dragDraft on each
 * pointer move, then judged by isValidDraft; each of these acts on the fields its kind's shape
 * uses (end points for segments, the point list for paths, the rectangle for boxes).
 */
#include "Editor/GestureGeometry.h"

#include <algorithm>
#include <cmath>

QRectF GestureGeometry::spanned(const QPointF& a, const QPointF& b)
{
    return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
}

QPointF GestureGeometry::snappedEnd(const QPointF& start, const QPointF& p)
{
    const QPointF d = p - start;
    const double run = std::abs(d.x()), rise = std::abs(d.y());
    // Whichever axis is more than twice the other wins; otherwise a 45° diagonal at the shorter
    // length. From (0,0), p (10,3) gives (10,0); p (5,−4) gives m = 4 and so (4,−4).
    if (run > 2 * rise)
        return QPointF(p.x(), start.y());
    if (rise > 2 * run)
        return QPointF(start.x(), p.y());
    const double m = std::min(run, rise);
    return QPointF(start.x() + (d.x() < 0 ? -m : m), start.y() + (d.y() < 0 ? -m : m));
}

std::optional<QRectF> GestureGeometry::resizedBox(const QRectF& b, int handle, const QPointF& p)
{
    // Handles are numbered clockwise from 0 at the top-left; each case puts the dragged edges at p
    // and keeps the rest of b.
    const double minX = b.x(), minY = b.y(), maxX = b.x() + b.width(), maxY = b.y() + b.height();
    QRectF box;
    switch (handle) {
    case 0: // top-left
        box = QRectF(p.x(), minY, maxX - p.x(), p.y() - minY);
        break;
    case 1: // top middle
        box = QRectF(minX, minY, b.width(), p.y() - minY);
        break;
    case 2: // top-right
        box = QRectF(minX, minY, p.x() - minX, p.y() - minY);
        break;
    case 3: // right middle
        box = QRectF(minX, minY, p.x() - minX, b.height());
        break;
    case 4: // bottom-right
        box = QRectF(minX, p.y(), p.x() - minX, maxY - p.y());
        break;
    case 5: // bottom middle
        box = QRectF(minX, p.y(), b.width(), maxY - p.y());
        break;
    case 6: // bottom-left
        box = QRectF(p.x(), p.y(), maxX - p.x(), maxY - p.y());
        break;
    case 7: // left middle
        box = QRectF(p.x(), minY, maxX - p.x(), b.height());
        break;
    default:
        return std::nullopt;
    }
    // Written negated so a NaN side also fails; dragging past the opposite edge gives a negative
    // side and is refused rather than flipping the box.
    if (!(box.width() >= minimumSide && box.height() >= minimumSide))
        return std::nullopt;
    return box;
}

Annotation GestureGeometry::moved(const Annotation& annotation, const QPointF& delta)
{
    // Every coordinate field is shifted whatever the kind, so the unused ones stay consistent too.
    Annotation copy = annotation;
    copy.rect.translate(delta);
    copy.startPoint += delta;
    copy.endPoint += delta;
    for (QPointF& point : copy.points)
        point += delta;
    return copy;
}

void GestureGeometry::startDraft(Annotation& draft, const QPointF& p)
{
    switch (AnnotationKinds::shape(draft.kind)) {
    case AnnotationShape::segment:
        // The segment starts with zero length and so fails isValidDraft until it is dragged.
        draft.startPoint = draft.endPoint = p;
        break;
    case AnnotationShape::path:
        draft.points = { p };
        break;
    case AnnotationShape::box:
        draft.startPoint = p;
        draft.rect = QRectF(p, QSizeF(0, 0));
        break;
    }
}

void GestureGeometry::dragDraft(Annotation& draft, const QPointF& p, bool shift)
{
    switch (AnnotationKinds::shape(draft.kind)) {
    case AnnotationShape::segment:
        draft.endPoint = shift ? snappedEnd(draft.startPoint, p) : p;
        break;
    case AnnotationShape::path:
        draft.points.append(p);
        break;
    case AnnotationShape::box:
        draft.rect = spanned(draft.startPoint, p);
        break;
    }
}

bool GestureGeometry::isValidDraft(const Annotation& draft)
{
    switch (AnnotationKinds::shape(draft.kind)) {
    case AnnotationShape::segment: {
        const QPointF d = draft.endPoint - draft.startPoint;
        return std::hypot(d.x(), d.y()) >= minimumSide;
    }
    case AnnotationShape::path:
        return draft.points.size() >= minimumPenPoints;
    case AnnotationShape::box:
        // Boxes fall through to the rectangle test after the switch.
        break;
    }
    return draft.rect.width() >= minimumSide && draft.rect.height() >= minimumSide;
}
