#pragma once

#include "Editor/Annotation.h"

#include <QPointF>
#include <QRectF>

#include <optional>

// The geometry of the canvas's pointer gestures, in image pixels (y up): what a drag makes of a
// shape, a moved or resized annotation, and whether a drawn shape is kept.
namespace GestureGeometry {

// Drawn shapes, crops and resized boxes are at least this many pixels on a side; lines this long.
inline constexpr double minimumSide = 8;
// A pen stroke needs this many points.
inline constexpr qsizetype minimumPenPoints = 3;

// The rectangle with corners a and b.
QRectF spanned(const QPointF& a, const QPointF& b);
// The end of a line from `start` towards `p` with Shift held: horizontal when the run is more
// than twice the rise, vertical when the rise is more than twice the run, else the 45° diagonal.
QPointF snappedEnd(const QPointF& start, const QPointF& p);
// The box `box` with the edges under `handle` (0 to 7, as CanvasGeometry::handlePoints numbers
// them) moved to p; nothing when it would be under 8 × 8 (so it never turns inside out).
std::optional<QRectF> resizedBox(const QRectF& box, int handle, const QPointF& p);
// A copy moved by `delta`: its box, its end points and every point of its stroke.
Annotation moved(const Annotation& annotation, const QPointF& delta);
// Starts `draft` at p: both ends of a line or arrow, the first point of a stroke, else an empty box.
void startDraft(Annotation& draft, const QPointF& p);
// Drags `draft` to p: the end of a line or arrow (snapped with Shift), one more point of a stroke,
// else the box from the start to p.
void dragDraft(Annotation& draft, const QPointF& p, bool shift);
// Whether a shape drawn with a drawing tool is worth keeping.
bool isValidDraft(const Annotation& draft);

} // namespace GestureGeometry
