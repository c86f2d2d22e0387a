#include "platform/linux/PngWorkspace.h"

#include <sys/mman.h>

#include <algorithm>

PngWorkspace::PngWorkspace(std::size_t bytes)
{
    // At a huge-page boundary and advised so: touching fresh 4 KiB pages costs more on the
    // machines we run on than filling them.
    constexpr std::size_t hugePage = std::size_t(2) << 20;
    const std::size_t length = roundUp(std::max<std::size_t>(bytes, 1), hugePage);
    void* raw = mmap(nullptr, length + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = roundUp(start, hugePage);
    if (aligned > start)
        munmap(raw, aligned - start);
    if (const std::size_t after = hugePage - (aligned - start); after > 0)
        munmap(reinterpret_cast<void*>(aligned + length), after);
    m_data = reinterpret_cast<std::uint8_t*>(aligned);
    m_length = length;
    madvise(m_data, m_length, MADV_HUGEPAGE);
}

PngWorkspace::~PngWorkspace()
{
    if (m_data)
        munmap(m_data, m_length);
}
