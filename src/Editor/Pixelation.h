#pragma once

#include <QImage>

// Hides an image behind large pixels: each block shows the average of the pixels it covers.
namespace Pixelation {

// Blocks of blockSize × blockSize pixels counted from the bottom-left corner; the blocks of the
// right column and the top row absorb what remains of the width and height. The result has the
// source's size (ARGB32 premultiplied). An empty source or a block size under 1 gives a null image.
QImage apply(const QImage& source, int blockSize);

} // namespace Pixelation
