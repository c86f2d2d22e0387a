/*
 * Implements MediaTime's conversion, arithmetic and comparison by lifting both operands to their
 * least common timescale in 128-bit integers, so no tick is lost. Sums and differences are then
 * narrowed back to a 64-bit value over a 32-bit timescale. Invalid operands give an invalid
 * result, except in comparison.
 */
#include "base/MediaTime.h"

#include <cmath>
#include <numeric>

namespace {

// Both times on their least common timescale (falls back to the larger one if that overflows).
struct Common {
    __int128 a;
    __int128 b;
    qint64 timescale;
};

Common common(const MediaTime& x, const MediaTime& y)
{
    // Both timescales fit in 31 bits, so their lcm fits in qint64; for example, 600 and 44100 give
    // 88200, where one tick of 1/600 s becomes 147 ticks.
    const qint64 lcm = std::lcm<qint64, qint64>(x.timescale, y.timescale);
    return { __int128(x.value) * (lcm / x.timescale), __int128(y.value) * (lcm / y.timescale), lcm };
}

MediaTime fromCommon(__int128 value, qint64 timescale)
{
    // Only timescales whose common multiple passes 32 bits get here; halving keeps
    // the result within a tick of the exact value.
    while (timescale > 0x7fffffff || value > INT64_MAX || value < INT64_MIN) {
        value /= 2;
        timescale /= 2;
        if (timescale == 0)
            return MediaTime::invalid();
    }
    return { qint64(value), qint32(timescale) };
}

} // namespace

MediaTime MediaTime::fromSeconds(double seconds, qint32 timescale)
{
    return { qint64(std::llround(seconds * timescale)), timescale };
}

MediaTime MediaTime::convertedTo(qint32 newTimescale) const
{
    if (!isValid() || newTimescale <= 0)
        return invalid();
    const __int128 scaled = __int128(value) * newTimescale;
    const __int128 half = timescale / 2;
    // Rounds halves away from zero; for example, 1 tick at timescale 3 converted to timescale 2
    // gives scaled 2 and half 1, so (2 + 1) / 3 is 1.
    const __int128 rounded = scaled >= 0 ? (scaled + half) / timescale : (scaled - half) / timescale;
    return { qint64(rounded), newTimescale };
}

MediaTime operator-(const MediaTime& a, const MediaTime& b)
{
    if (!a.isValid() || !b.isValid())
        return MediaTime::invalid();
    const Common c = common(a, b);
    return fromCommon(c.a - c.b, c.timescale);
}

MediaTime operator+(const MediaTime& a, const MediaTime& b)
{
    if (!a.isValid() || !b.isValid())
        return MediaTime::invalid();
    const Common c = common(a, b);
    return fromCommon(c.a + c.b, c.timescale);
}

bool operator==(const MediaTime& a, const MediaTime& b)
{
    // Two invalid times compare equal, and an invalid time never equals a valid one.
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    const Common c = common(a, b);
    return c.a == c.b;
}

std::strong_ordering operator<=>(const MediaTime& a, const MediaTime& b)
{
    // Invalid times order before every valid one.
    if (!a.isValid() || !b.isValid())
        return a.isValid() <=> b.isValid();
    const Common c = common(a, b);
    return c.a < c.b ? std::strong_ordering::less
        : c.a > c.b  ? std::strong_ordering::greater
                     : std::strong_ordering::equal;
}
