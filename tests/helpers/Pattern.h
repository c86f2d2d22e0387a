#pragma once

#include <cstdint>

// The test pattern of pattern_window: every pixel differs from its neighbours, so a grab
// that is shifted, scaled or stale by even one pixel shows.
inline uint32_t patternPixel(int x, int y, int seed)
{
    const uint32_t r = uint32_t(x * 7 + seed * 31) & 0xff;
    const uint32_t g = uint32_t(y * 5 + seed * 17) & 0xff;
    const uint32_t b = uint32_t((x ^ y) + seed * 53) & 0xff;
    return 0xff000000u | (r << 16) | (g << 8) | b;
}

// What a window that paints late shows before it paints: a browser's light grey.
constexpr uint32_t backgroundPixel = 0xf6f5f3;
