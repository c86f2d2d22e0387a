#pragma once

#include <QImage>

// Images of many megabytes whose memory the kernel backs with huge pages where it can:
// touching a fresh 4 KiB page costs more than copying it on the machines we run on, so
// a tall canvas filled once is far cheaper this way.
namespace LargeImage {

// An image whose pixels are NOT initialised: the caller writes every row it shows.
// Null when the size is empty or the image could not exist at all.
QImage uninitialized(int width, int height, QImage::Format format);

} // namespace LargeImage
