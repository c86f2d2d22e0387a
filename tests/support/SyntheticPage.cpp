/*
 * Builds deterministic test pages from a seeded splitmix64 generator, so the same seed and size
 * always give the same image. Rows are handled in bands of linePitch rows, and each band is one
 * text line: a fresh ink pattern is drawn at the band's top and reused by every row in it. Crisp
 * pages draw noisy dark pixels on ink columns in the band's middle rows over light noise. Soft
 * pages shade each row with slow triangle-wave colour gradients and darken ink columns by an
 * amount that peaks mid-band. frame cuts a horizontal strip out of a page.
 */
#include "SyntheticPage.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

constexpr int linePitch = 28;

// splitmix64: fast, and the same sequence on every machine.
class Random {
public:
    explicit Random(std::uint64_t seed)
        : m_state(seed)
    {
    }
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // bound must be positive; below(5), for example, returns 0 to 4.
    int below(int bound) { return int(next() % std::uint64_t(bound)); }

private:
    std::uint64_t m_state;
};

// One line of "text": words of glyph-wide ink runs between margins; some lines are blank
// like the gaps between paragraphs.
std::vector<std::uint8_t> textLine(int width, Random& random)
{
    std::vector<std::uint8_t> ink(std::size_t(width), 0);
    // About one band in five stays blank, like the gap between paragraphs.
    if (random.below(5) == 0)
        return ink;
    const int margin = std::max(1, width / 20);
    // With width 400, margin is 20 and end falls between 248 and 380, so the lines have ragged
    // right edges.
    const int end = width - margin - random.below(std::max(1, width / 3));
    int x = margin;
    while (x < end) {
        const int letters = 2 + random.below(7);
        for (int letter = 0; letter < letters && x < end; ++letter) {
            const int stroke = 2 + random.below(6);
            // Each stroke is clipped at end, so ink never passes it even when x overshoots.
            std::fill(ink.begin() + x, ink.begin() + std::min(end, x + stroke), 1);
            x += stroke + 1 + random.below(3);
        }
        x += 5 + random.below(6);
    }
    return ink;
}

// Peaks at 1 in the middle of a line's ink rows, 0 outside them.
double inkEnvelope(int rowInLine)
{
    // Row 14 gives 1. Rows 4 and 24 give 0, so only rows 5 to 23 of a band get any shade.
    const double distance = std::abs(rowInLine - linePitch / 2) / 10.0;
    return std::max(0.0, 1.0 - distance);
}

int triangle(int y, int period, int amplitude)
{
    const int phase = y % period;
    const int half = period / 2;
    // Integer ramp from 0 up to amplitude at half a period and back. For period 400 and amplitude
    // 120: y 100 gives 60, y 200 gives 120, y 300 gives 60.
    return (phase < half ? phase : period - phase) * 2 * amplitude / period;
}

} // namespace

QImage SyntheticPage::page(int width, int height, Texture texture, std::uint64_t seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    Random random(seed);
    std::vector<std::uint8_t> ink;
    for (int y = 0; y < height; ++y) {
        // Line patterns and pixel noise draw from one sequence, so the page depends on width as
        // well as seed.
        if (y % linePitch == 0)
            ink = textLine(width, random);
        const int rowInLine = y % linePitch;
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (texture == Texture::Crisp) {
            // Ink occupies rows 8 to 19 of each 28-row band.
            const bool inkRow = rowInLine >= 8 && rowInLine < 20;
            for (int x = 0; x < width; ++x) {
                if (inkRow && ink[std::size_t(x)]) {
                    row[x] = qRgb(20 + random.below(20), 20 + random.below(20), 40 + random.below(20));
                    continue;
                }
                row[x] = qRgb(215 + random.below(41), 215 + random.below(41), 215 + random.below(41));
            }
            continue;
        }
        // The three channels use different periods, so their peaks drift apart. Red stays in 120
        // to 240, and after darkening by at most 12 it stays within byte range.
        const int red = 120 + triangle(y, 400, 120);
        const int green = 110 + triangle(y + 200, 436, 120);
        const int blue = 100 + triangle(y + 90, 370, 120);
        const int shade = int(12 * inkEnvelope(rowInLine));
        for (int x = 0; x < width; ++x) {
            const int darken = ink[std::size_t(x)] ? shade : 0;
            row[x] = qRgb(
                red - darken + random.below(2), green - darken + random.below(2), blue - darken + random.below(2));
        }
    }
    return image;
}

QImage SyntheticPage::frame(const QImage& page, int top, int height)
{
    return page.copy(0, top, page.width(), height);
}
