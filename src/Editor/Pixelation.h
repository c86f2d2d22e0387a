#pragma once

#include <QImage>
#include <QRectF>

class QPainter;

// Hides an image behind large pixels: each block shows the average of the pixels it covers.
//
// Blocks are blockSize × blockSize pixels counted from the bottom-left corner; the blocks of the
// right column and the top row absorb what remains of the width and height.
//
// A pixelated picture is kept as one pixel per block (a few hundred kilobytes for a whole 4K
// screen) and widened to full size only where it is drawn: writing a full-size copy means
// touching tens of megabytes of fresh memory, which costs far more than the averaging itself.
namespace Pixelation {

// One pixel per block (ARGB32 premultiplied), tagged with the size of the picture it stands for.
// An empty source or a block size under 1 gives a null image.
QImage blocks(const QImage& source, int blockSize);

// The size of the picture `blocks` stands for; invalid for an image that blocks() did not make.
QSize pictureSize(const QImage& blocks);

// The full-size picture (ARGB32 premultiplied, the source's size); null for an untagged image.
QImage expanded(const QImage& blocks);

// The full-size picture of `source` at once: expanded(blocks(source, blockSize)).
QImage apply(const QImage& source, int blockSize);

// Draws the picture as painter.drawImage(target, expanded(image)) would, widening only the part
// the painter can reach. Any other image is drawn as it is.
void draw(QPainter& painter, const QRectF& target, const QImage& image);

} // namespace Pixelation
