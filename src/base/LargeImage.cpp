#include "base/LargeImage.h"

#include <cstdlib>
#include <limits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// Images smaller than this gain nothing from huge pages and are made the ordinary way.
constexpr qsizetype hugePageThreshold = 1024 * 1024;
constexpr std::size_t hugePageSize = 2 * 1024 * 1024;

void release(void* memory)
{
    std::free(memory);
}

} // namespace

QImage LargeImage::allocate(const QSize& size, QImage::Format format)
{
    if (size.isEmpty())
        return QImage();
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Rows of whole 32-bit words, as QImage lays them out itself.
    const qint64 bytesPerLine = ((qint64(size.width()) * depth + 31) / 32) * 4;
    const qint64 bytes = bytesPerLine * size.height();
    if (depth == 0 || bytesPerLine > std::numeric_limits<int>::max() || bytes < hugePageThreshold)
        return QImage(size, format);
    // aligned_alloc wants a multiple of the alignment.
    const std::size_t rounded = (std::size_t(bytes) + hugePageSize - 1) / hugePageSize * hugePageSize;
    void* memory = std::aligned_alloc(hugePageSize, rounded);
    if (!memory)
        return QImage(size, format);
#if defined(MADV_HUGEPAGE)
    // Advice only: without transparent huge pages the memory works as it is.
    madvise(memory, rounded, MADV_HUGEPAGE);
#endif
    QImage image(
        static_cast<uchar*>(memory), size.width(), size.height(), qsizetype(bytesPerLine), format, release, memory);
    if (image.isNull())
        std::free(memory);
    return image;
}
