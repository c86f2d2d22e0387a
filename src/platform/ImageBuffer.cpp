#include "platform/ImageBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sys/mman.h>

namespace {

constexpr std::size_t hugePage = std::size_t(2) << 20;
// Below this a buffer usually comes from memory the allocator already holds.
constexpr std::size_t hugeBufferThreshold = std::size_t(8) << 20;

void release(void* data)
{
    std::free(data);
}

} // namespace

QImage ImageBuffer::create(int width, int height, QImage::Format format)
{
    if (width <= 0 || height <= 0)
        return QImage();
    const std::size_t bytesPerLine = std::size_t(width) * 4;
    const std::size_t bytes = bytesPerLine * std::size_t(height);
    if (QImage::toPixelFormat(format).bitsPerPixel() != 32 || bytes < hugeBufferThreshold
        || bytesPerLine > std::size_t(std::numeric_limits<qsizetype>::max()))
        return QImage(width, height, format);
    const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
    void* data = std::aligned_alloc(hugePage, rounded);
    if (!data)
        return QImage(width, height, format);
    // Only advice: without huge pages the buffer works the same with ordinary ones.
    madvise(data, rounded, MADV_HUGEPAGE);
    return QImage(static_cast<uchar*>(data), width, height, qsizetype(bytesPerLine), format, release, data);
}
