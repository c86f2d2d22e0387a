#pragma once

#include <QPointF>
#include <QRectF>

// Views draw and hit-test in coordinates with the origin at their bottom-left corner,
// y up, like global points; Qt's widgets count from the top-left, y down. These turn one
// into the other inside a view of the given height.
namespace ViewCoordinates {

inline QPointF toQt(QPointF viewPoint, double height)
{
    return QPointF(viewPoint.x(), height - viewPoint.y());
}

inline QPointF fromQt(QPointF qtPoint, double height)
{
    return QPointF(qtPoint.x(), height - qtPoint.y());
}

inline QRectF toQt(const QRectF& viewRect, double height)
{
    return QRectF(viewRect.x(), height - viewRect.y() - viewRect.height(), viewRect.width(), viewRect.height());
}

// A point in a view that covers `screenFrame` (global points) exactly, as a global point.
inline QPointF qtToGlobal(QPointF qtPoint, const QRectF& screenFrame)
{
    return fromQt(qtPoint, screenFrame.height()) + QPointF(screenFrame.x(), screenFrame.y());
}

} // namespace ViewCoordinates
