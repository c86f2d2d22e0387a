#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

// Standard PNG files, compressed on every core with settings measured for screenshots: what
// the user waits for after a capture is mostly this encoding (PngImageData has the details).
namespace PngWriter {

// Opaque images become 8-bit RGB, others 8-bit RGBA (not premultiplied); nothing when the
// image is null or memory runs out.
std::optional<QByteArray> encode(const QImage& image);

} // namespace PngWriter
