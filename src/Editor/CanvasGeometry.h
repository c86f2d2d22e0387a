#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>

// The mapping between the canvas's view points and base-image pixels. Both spaces have their
// origin at the bottom-left and y pointing up, so the mapping is a scale and a shift without a
// mirror. `visible` is the part of the image on show (the crop, or the whole image); the image
// points produced are absolute base-image coordinates either way.
struct CanvasGeometry {
    QSizeF bounds;
    QRectF visible;
    double zoom = 1;
    QSizeF pan;

    // Fitting leaves this many view points free on every side.
    static constexpr double fitMargin = 24;
    static constexpr double minimumFitZoom = 0.05;
    static constexpr double maximumFitZoom = 2;
    static constexpr double minimumZoom = 0.1;
    static constexpr double maximumZoom = 8;

    QSizeF displaySize() const;
    // Where the bottom-left corner of the visible area is drawn; centred when the pan is zero.
    QPointF imageOrigin() const;
    QPointF imagePoint(const QPointF& view) const;
    QPointF viewPoint(const QPointF& image) const;
    QRectF viewRect(const QRectF& imageRect) const;

    // The zoom that fits `visible` into `bounds` with the margin, between 5 % and 200 %.
    static double fitZoom(const QSizeF& bounds, const QRectF& visible);
    // The pan offset that puts `imagePoint` at the view point `anchor` at zoom `newZoom`.
    QSizeF panKeeping(const QPointF& imagePoint, const QPointF& anchor, double newZoom) const;

    // The eight handle centres of a view rectangle, numbered 0 to 7 from the top-left corner
    // clockwise: top-left, top middle, top-right, right middle, bottom-right, bottom middle,
    // bottom-left, left middle.
    static std::array<QPointF, 8> handlePoints(const QRectF& viewRect);
};
