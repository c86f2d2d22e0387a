#pragma once

#include "Scrolling/PixelBuffer.h"

#include <QImage>
#include <QList>

#include <cstdint>
#include <optional>

// Turns the ordered frames of one scrolling capture into one tall image: drops repeated
// frames, finds how many top rows of each frame repeat the bottom of the one before, and
// lays the frames top-down. Holds no state; safe on any thread.
//
// Everything between rgbaBuffer() and the drawing of the result is plain arithmetic on
// pixel buffers; comparisons sample rows and pixels instead of scanning whole frames.
class ImageStitcher {
public:
    ImageStitcher() = delete;

    static constexpr int signaturePixelStep = 16;
    static constexpr std::uint64_t fnvOffsetBasis = 0xcbf29ce484222325ULL;
    static constexpr std::uint64_t fnvPrime = 0x100000001b3ULL;
    static constexpr int overlapMargin = 4;
    static constexpr int smallestOverlap = 12;
    static constexpr int coarseStep = 8;
    static constexpr int scorePixelStep = 8;
    // A score matches when strictly below this many levels per colour byte.
    static constexpr int matchThreshold = 4;
    static constexpr int refinementRadius = 8;
    static constexpr int widthTolerance = 3;
    static constexpr int heightCap = 24000;

    // One tall image of the frames (first frame = top of the content), or nothing when they
    // cannot be stitched. The image is Format_RGB32 when no frame has an alpha channel and
    // Format_ARGB32_Premultiplied otherwise.
    static std::optional<QImage> stitch(const QList<QImage>& images);
    // The same with another overlap search in place of bestOverlap and another test of
    // repeated frames in place of framesEqual.
    using OverlapSearch = int (*)(const PixelBuffer& previous, const PixelBuffer& next);
    using FrameEquality = bool (*)(const QImage& kept, const QImage& candidate);
    static std::optional<QImage> stitch(
        const QList<QImage>& images, OverlapSearch overlapSearch, FrameEquality equal = &framesEqual);

    // True when candidate repeats kept: same size, both readable, and equal signatures of
    // rows height ÷ 2 and height ÷ 4. The capture loop uses it to notice that the view
    // stopped changing.
    static bool framesEqual(const QImage& kept, const QImage& candidate);

    // The frames without those that repeat the frame kept before them.
    static QList<QImage> dedupeFrames(const QList<QImage>& images, FrameEquality equal = &framesEqual);

    // The image's pixels in sRGB, premultiplied; nothing for an empty or unreadable image.
    // Screen-format images are read in place.
    static std::optional<PixelBuffer> rgbaBuffer(const QImage& image);

    // FNV-1a 64 over R, G, B of every 16th pixel of the row; the offset basis for a row
    // outside the buffer.
    static std::uint64_t rowSignature(const PixelBuffer& buffer, int row);

    // How many top rows of next repeat the bottom rows of previous; 0 when none is found.
    static int bestOverlap(const PixelBuffer& previous, const PixelBuffer& next);
};
