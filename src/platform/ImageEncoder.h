#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

// PNG and baseline JPEG encodings of a whole image at its pixel size.
namespace ImageEncoder {

// Nothing when the image cannot be encoded.
std::optional<QByteArray> png(const QImage& image);
// quality 0…1: values outside are clamped to it, and one that is not a number gives 85 %.
std::optional<QByteArray> jpeg(const QImage& image, double quality);

} // namespace ImageEncoder
