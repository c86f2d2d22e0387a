#pragma once

#include "Editor/Annotation.h"
#include "Editor/AnnotationRenderer.h"

#include <QImage>
#include <QList>
#include <QRectF>

#include <optional>

// Flattens an area of the base image and the annotations over it into one new bitmap.
namespace ImageFlattener {

// `area` is in absolute base-image pixels (y up). The result has its size in whole pixels,
// fractions dropped; its origin snaps to the nearest pixel corner so the base image is copied
// pixel for pixel, and the annotations are drawn in the same frame, cut off at the edges. Nothing
// when that size is empty or the bitmap cannot be made.
std::optional<QImage> flatten(const QImage& base, const QRectF& area, const QList<Annotation>& annotations,
    const AnnotationRenderer::Effects& effects);

} // namespace ImageFlattener
