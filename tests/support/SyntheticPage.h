#pragma once

#include <QImage>

#include <cstdint>

// Tall generated pages and the frames a scrolling capture would take of them, so that
// stitching can be checked against the rows it must reproduce.
namespace SyntheticPage {

enum class Texture {
    // Light noise on white with crisp dark text-like stripes: rows shifted against each
    // other never look alike, so only an exact overlap matches.
    Crisp,
    // Slow colour gradients with faint noise and soft text-like stripes: rows a few apart
    // look alike, as on smooth screen content, while the exact overlap alone scores 0.
    Soft,
};

// A width × height RGB32 page; the same seed gives the same page.
QImage page(int width, int height, Texture texture, std::uint64_t seed = 1);

// Rows top … top + height − 1 of page as a frame of its own.
QImage frame(const QImage& page, int top, int height);

} // namespace SyntheticPage
