#pragma once

#include "Editor/Annotation.h"

#include <QList>
#include <QPointF>

#include <optional>

// Which annotation a press at an image point lands on. Strokes are hit within a tolerance;
// boxes (rectangles included) count as filled and are hit only inside.
namespace AnnotationHitTest {

// The distance from p to the segment a–b; a segment shorter than 0.01 counts as the point a.
double segmentDistance(const QPointF& p, const QPointF& a, const QPointF& b);
bool hits(const Annotation& annotation, const QPointF& p, double tolerance);
// The topmost annotation hit (the last in drawing order), if any.
std::optional<Annotation> topmost(const QList<Annotation>& annotations, const QPointF& p, double tolerance);

} // namespace AnnotationHitTest
