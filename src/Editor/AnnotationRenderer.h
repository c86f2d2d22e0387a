#pragma once

#include "Editor/Annotation.h"

#include <QImage>
#include <QRectF>

#include <functional>
#include <optional>

class QPainter;
class QPaintDevice;

// Draws annotations and makes the images that hide a region behind a blur or large pixels.
// Drawing happens in image pixels with y pointing up: the caller sets the painter's transform so
// that one unit is one pixel of the base image (for a bitmap of height h showing the base image
// from its origin: translate(0, h) then scale(1, -1)), leaving the window and viewport at their
// defaults. Text and images come out upright; the glow around text keeps its width in device pixels.
namespace AnnotationRenderer {

// Gives the effect image of a blur or pixelate annotation, or nothing (then a grey placeholder shows).
using Effects = std::function<std::optional<QImage>(const Annotation&)>;

// Draws one annotation; `effects` is asked only for blur and pixelate annotations.
void draw(QPainter& painter, const Annotation& annotation, const Effects& effects);

// The box, in image pixels, that the letters of a text annotation take when drawn on `device`
// (without their glow); nothing when it draws no text.
std::optional<QRectF> textBox(const Annotation& annotation, const QPaintDevice* device);
// How far the glow around text reaches past the letters, in device pixels.
int textGlowReach();

// A blurred copy of `image`, opaque all over: the result covers about 4 % more than the image in
// each direction (the image's edges extended) and is meant to be drawn over the annotation's whole
// rectangle. Its strength follows the image's height: sigma = max(height / 30, 8) pixels.
std::optional<QImage> blurImage(const QImage& image);

// `image` as blocks of about blockSize pixels, each the average of what it covers, one pixel per
// block (see Pixelation; draw() widens it). Nothing for an empty image or a block size under 1.
std::optional<QImage> pixelateImage(const QImage& image, qint64 blockSize);

} // namespace AnnotationRenderer
