#pragma once

#include <QImage>
#include <QSize>

// Images of several megabytes that are drawn into at once (a canvas's pictures, halved copies of
// a capture). Fresh memory costs one page fault per 4 KiB page, which on virtual machines adds up
// to tens of milliseconds for one picture of a window's size; this memory asks the kernel for
// huge pages where it offers them, so a picture costs a few faults instead of a thousand.
namespace LargeImage {

// An image of `size` and `format` with unspecified contents, or a null image when the memory
// cannot be had. It owns its memory like any QImage; copies share it until written.
QImage allocate(const QSize& size, QImage::Format format);

} // namespace LargeImage
