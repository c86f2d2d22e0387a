#include "base/LargeImage.h"

#include <sys/mman.h>

#include <cstdint>
#include <limits>
#include <utility>

namespace {

constexpr std::size_t hugePageSize = std::size_t(2) << 20;

struct Mapping {
    void* address;
    std::size_t length;
    std::weak_ptr<LargeImage::Pool> pool;
};

void releaseMapping(void* info)
{
    // A mapping of its own goes back to the system the moment the image does: the allocator
    // would keep a freed block of this size in its heap when the last one freed was alike.
    auto* mapping = static_cast<Mapping*>(info);
    const std::shared_ptr<LargeImage::Pool> pool = mapping->pool.lock();
    if (pool)
        pool->keep(mapping->address, mapping->length);
    else
        munmap(mapping->address, mapping->length);
    delete mapping;
}

std::size_t roundedLength(std::size_t bytes)
{
    return (bytes + hugePageSize - 1) / hugePageSize * hugePageSize;
}

// `length` bytes at a huge-page boundary, so the kernel can back all of them with huge pages.
void* mapAligned(std::size_t length)
{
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
    return reinterpret_cast<void*>(aligned);
}

} // namespace

LargeImage::Pool::~Pool()
{
    clear();
}

void LargeImage::Pool::clear()
{
    std::lock_guard lock(m_mutex);
    if (m_address)
        munmap(m_address, m_length);
    m_address = nullptr;
    m_length = 0;
}

void* LargeImage::Pool::take(std::size_t length)
{
    std::lock_guard lock(m_mutex);
    if (!m_address || m_length != length)
        return nullptr;
    return std::exchange(m_address, nullptr);
}

void LargeImage::Pool::keep(void* address, std::size_t length)
{
    std::lock_guard lock(m_mutex);
    if (m_address)
        munmap(m_address, m_length);
    m_address = address;
    m_length = length;
}

QImage LargeImage::uninitialized(int width, int height, QImage::Format format, const std::shared_ptr<Pool>& pool)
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

    const std::size_t length = roundedLength(bytes);
    void* address = pool ? pool->take(length) : nullptr;
    if (!address)
        address = mapAligned(length);
    if (!address)
        return QImage(width, height, format);
    auto* mapping = new Mapping { address, length, pool };
    QImage image(static_cast<uchar*>(address), width, height, bytesPerLine, format, releaseMapping, mapping);
    if (image.isNull())
        releaseMapping(mapping);
    return image;
}
