#pragma once

#include <QImage>

// Pixel buffers for large images. A multi-megabyte image written once (a blur, a flattened
// capture) spends more time faulting its fresh pages in than computing them; large buffers are
// therefore backed by huge pages where the system offers them, which cuts the faults 512-fold.
namespace ImageBuffer {

// An uninitialised image of the given size and 32-bit format, or a null image without memory.
QImage create(int width, int height, QImage::Format format);

} // namespace ImageBuffer
