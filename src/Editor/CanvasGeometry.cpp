/*
 * Maps between view points and base-image pixels from four public fields: bounds, visible, zoom
 * and pan. displaySize scales the visible area by the zoom, and imageOrigin centres that area in
 * the bounds and then adds the pan. imagePoint and viewPoint both go through that origin and undo
 * each other. panKeeping solves the same mapping for the pan. fitZoom and handlePoints depend only
 * on their arguments.
 */
#include "Editor/CanvasGeometry.h"

#include <algorithm>

QSizeF CanvasGeometry::displaySize() const
{
    // For example, visible 400 by 300 at zoom 2 gives 800 by 600 view points.
    return QSizeF(visible.width() * zoom, visible.height() * zoom);
}

QPointF CanvasGeometry::imageOrigin() const
{
    // Bounds 800 by 600, visible 400 by 300 and zoom 1 with no pan give origin (200, 150);
    // imagePoint(200, 150) is then the visible area's corner.
    const QSizeF display = displaySize();
    return QPointF(
        (bounds.width() - display.width()) / 2 + pan.width(), (bounds.height() - display.height()) / 2 + pan.height());
}

QPointF CanvasGeometry::imagePoint(const QPointF& view) const
{
    const QPointF origin = imageOrigin();
    return QPointF(visible.x() + (view.x() - origin.x()) / zoom, visible.y() + (view.y() - origin.y()) / zoom);
}

QPointF CanvasGeometry::viewPoint(const QPointF& image) const
{
    const QPointF origin = imageOrigin();
    return QPointF(origin.x() + (image.x() - visible.x()) * zoom, origin.y() + (image.y() - visible.y()) * zoom);
}

QRectF CanvasGeometry::viewRect(const QRectF& imageRect) const
{
    // The rect's smallest corner maps through viewPoint, and its size is scaled by the zoom; with
    // no mirror, the result keeps positive width and height while the zoom is positive.
    return QRectF(viewPoint(imageRect.topLeft()), QSizeF(imageRect.width() * zoom, imageRect.height() * zoom));
}

double CanvasGeometry::fitZoom(const QSizeF& bounds, const QRectF& visible)
{
    // max(1.0, …) keeps an empty visible area from dividing by zero. For bounds 800 by 600 and
    // visible 400 by 300: sx = 752 / 400 = 1.88, sy = 552 / 300 = 1.84, so the zoom is 1.84.
    const double sx = (bounds.width() - 2 * fitMargin) / std::max(1.0, visible.width());
    const double sy = (bounds.height() - 2 * fitMargin) / std::max(1.0, visible.height());
    return std::max(minimumFitZoom, std::min(maximumFitZoom, std::min(sx, sy)));
}

QSizeF CanvasGeometry::panKeeping(const QPointF& imagePoint, const QPointF& anchor, double newZoom) const
{
    // The result solves viewPoint(imagePoint) == anchor for the pan. Example: bounds width 800,
    // visible 400 wide from x 0, image x 100, anchor 300, new zoom 2: pan = 300 − 200 − 0 = 100,
    // and the origin 100 plus 2 × 100 gives 300.
    const QPointF fromCorner = imagePoint - visible.topLeft();
    return QSizeF(anchor.x() - newZoom * fromCorner.x() - (bounds.width() - visible.width() * newZoom) / 2,
        anchor.y() - newZoom * fromCorner.y() - (bounds.height() - visible.height() * newZoom) / 2);
}

std::array<QPointF, 8> CanvasGeometry::handlePoints(const QRectF& r)
{
    // QRectF's "top" is its smallest y, which is the bottom edge in these y-up spaces.
    const double minX = r.x(), maxX = r.x() + r.width(), midX = r.center().x();
    const double minY = r.y(), maxY = r.y() + r.height(), midY = r.center().y();
    // Index 0 is (minX, maxY), the top-left corner with y up, and the order runs clockwise from
    // there; these indices are the handle numbers a resize works with.
    return { QPointF(minX, maxY), QPointF(midX, maxY), QPointF(maxX, maxY), QPointF(maxX, midY), QPointF(maxX, minY),
        QPointF(midX, minY), QPointF(minX, minY), QPointF(minX, midY) };
}
