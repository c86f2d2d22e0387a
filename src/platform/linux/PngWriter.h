#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

// Standard PNG files tuned for screen content, where encoding is most of what the user
// waits for after a capture. zlib level 3 with the Sub filter on every row: on desktop
// screenshots this is about twice as fast as libpng's adaptive filter choice at level 1
// (what Qt's writer gives at its fastest) and smaller too, since text and flat panels
// repeat along rows.
namespace PngWriter {

// Opaque images become 8-bit RGB, others 8-bit RGBA (not premultiplied); nothing when the
// image is null or libpng fails.
std::optional<QByteArray> encode(const QImage& image);

} // namespace PngWriter
