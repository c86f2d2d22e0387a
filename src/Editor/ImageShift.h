#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>

// Moving a picture of the canvas by whole pixels, so a pan redraws only what it uncovers.
namespace ImageShift {

// Moves `image`'s pixels by `shift` in place (no new memory, which a pan at every frame would
// otherwise fault in afresh); what it uncovers becomes transparent (black for opaque formats).
void shift(QImage& image, const QPoint& shift);

// The parts of `bounds` that a picture moved by `shift` no longer covers: the uncovered columns
// over the full height, then the uncovered rows beside them. Empty rectangles are left out.
QList<QRect> uncovered(const QRect& bounds, const QPoint& shift);

} // namespace ImageShift
