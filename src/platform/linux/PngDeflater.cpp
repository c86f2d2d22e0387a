/*
 * Points a zlib stream's allocator at a caller's Heap: each allocation takes the next
 * 64-byte-rounded block, frees do nothing, and the constructor rewinds the heap, so every stream
 * reuses the whole block.
 */
#include "platform/linux/PngDeflater.h"

#include "platform/linux/PngWorkspace.h"

namespace {

voidpf heapAlloc(voidpf opaque, uInt items, uInt size)
{
    auto* heap = static_cast<PngDeflater::Heap*>(opaque);
    const std::size_t bytes = PngWorkspace::roundUp(std::size_t(items) * size, 64);
    if (bytes > std::size_t(heap->end - heap->next))
        return Z_NULL;
    void* block = heap->next;
    heap->next += bytes;
    return block;
}

void heapFree(voidpf, voidpf)
{
}

} // namespace

PngDeflater::PngDeflater(int level, int strategy, Heap& heap)
{
    heap.next = heap.start;
    m_stream.zalloc = heapAlloc;
    m_stream.zfree = heapFree;
    m_stream.opaque = &heap;
    // Window bits −15 mean raw deflate, with no zlib header or trailer.
    m_open = deflateInit2(&m_stream, level, Z_DEFLATED, -15, 8, strategy) == Z_OK;
}

PngDeflater::~PngDeflater()
{
    if (m_open)
        deflateEnd(&m_stream);
}
