#include "platform/LargeImage.h"

#include <sys/mman.h>

#include <cstdlib>
#include <limits>

namespace {

constexpr std::size_t hugePageSize = std::size_t(2) << 20;

void releaseMemory(void* memory)
{
    std::free(memory);
}

} // namespace

QImage LargeImage::uninitialized(int width, int height, QImage::Format format)
{
    if (width < 1 || height < 1 || format == QImage::Format_Invalid)
        return {};
    const qint64 bitsPerPixel = QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 bytesPerLine = (qint64(width) * bitsPerPixel + 31) / 32 * 4;
    if (bytesPerLine > std::numeric_limits<qint64>::max() / height)
        return {};
    const auto bytes = std::size_t(bytesPerLine * height);
    if (bytes < hugePageSize)
        return QImage(width, height, format);

    const std::size_t rounded = (bytes + hugePageSize - 1) / hugePageSize * hugePageSize;
    void* memory = std::aligned_alloc(hugePageSize, rounded);
    if (!memory)
        return QImage(width, height, format);
    // Advice only: without transparent huge pages the memory is still ordinary memory.
    madvise(memory, rounded, MADV_HUGEPAGE);
    QImage image(static_cast<uchar*>(memory), width, height, bytesPerLine, format, releaseMemory, memory);
    if (image.isNull())
        std::free(memory);
    return image;
}
