#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>

// One raw deflate stream whose memory comes from a fixed block instead of the allocator: the
// one zlib header and checksum of the whole image are written apart.
class PngDeflater {
public:
    // zlib's memory for one stream at a time, handed out in order from a fixed block and taken
    // back all at once when the next stream starts.
    struct Heap {
        std::uint8_t* start = nullptr;
        std::uint8_t* next = nullptr;
        std::uint8_t* end = nullptr;

        // A deflate stream of level 3, a 32 KiB window and memLevel 8 takes about 270 KiB.
        static constexpr std::size_t bytes = std::size_t(1) << 20;
    };

    // Starts over at the start of `heap`; isOpen() tells whether zlib took the settings.
    PngDeflater(int level, int strategy, Heap& heap);
    ~PngDeflater();
    PngDeflater(const PngDeflater&) = delete;
    PngDeflater& operator=(const PngDeflater&) = delete;

    bool isOpen() const { return m_open; }
    z_stream& stream() { return m_stream; }

private:
    z_stream m_stream {};
    bool m_open = false;
};
