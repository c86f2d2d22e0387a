#include "platform/LargeImage.h"

#include <sys/mman.h>

#include <cstdint>
#include <limits>

namespace {

constexpr std::size_t hugePageSize = std::size_t(2) << 20;

struct Mapping {
    void* address;
    std::size_t length;
};

void releaseMapping(void* info)
{
    // A mapping of its own goes back to the system the moment the image does: the allocator
    // would keep a freed block of this size in its heap when the last one freed was alike.
    auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->address, mapping->length);
    delete mapping;
}

// `bytes` rounded up to whole huge pages, mapped at a huge-page boundary so the kernel can
// back all of it with huge pages.
Mapping* mapAligned(std::size_t bytes)
{
    const std::size_t length = (bytes + hugePageSize - 1) / hugePageSize * hugePageSize;
    void* raw = mmap(nullptr, length + hugePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + hugePageSize - 1) / hugePageSize * hugePageSize;
    const std::size_t head = aligned - start;
    if (head > 0)
        munmap(raw, head);
    const std::size_t tail = hugePageSize - head;
    if (tail > 0)
        munmap(reinterpret_cast<void*>(aligned + length), tail);
    // Advice only: without transparent huge pages the memory is still ordinary memory.
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return new Mapping { reinterpret_cast<void*>(aligned), length };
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

    Mapping* mapping = mapAligned(bytes);
    if (!mapping)
        return QImage(width, height, format);
    QImage image(static_cast<uchar*>(mapping->address), width, height, bytesPerLine, format, releaseMapping, mapping);
    if (image.isNull())
        releaseMapping(mapping);
    return image;
}
