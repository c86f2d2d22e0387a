#pragma once

#include "Scrolling/PixelBuffer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// Pixel buffers built from a colour rule, for checking the overlap search without images.
using Colour = std::array<std::uint8_t, 3>;

inline PixelBuffer bufferOf(int width, int height, const std::function<Colour(int x, int y)>& colourAt)
{
    std::vector<std::uint8_t> pixels;
    pixels.reserve(std::size_t(width) * std::size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Colour c = colourAt(x, y);
            pixels.insert(pixels.end(), { c[0], c[1], c[2], 255 });
        }
    }
    return PixelBuffer::fromRGBA(std::move(pixels), width, height).value();
}

// Two frames of one content whose rows are given by contentRow: next starts where the last
// `overlap` rows of previous begin.
struct FramePair {
    PixelBuffer previous;
    PixelBuffer next;
};

inline FramePair framesOf(int width, int previousHeight, int nextHeight, int overlap,
    const std::function<Colour(int x, int contentRow)>& content)
{
    const int nextTop = previousHeight - overlap;
    return { bufferOf(width, previousHeight, content),
        bufferOf(width, nextHeight, [&](int x, int y) { return content(x, nextTop + y); }) };
}
