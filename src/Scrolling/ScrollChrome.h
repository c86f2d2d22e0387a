#pragma once

#include "Scrolling/PixelBuffer.h"

#include <QImage>
#include <QList>

#include <optional>

// The rows at the top and bottom of a scrolled window that stay where they are while its
// content moves: borders, tool bars, column headers, status bars. Left in, they sit between
// every two frames and no overlap can be found; so the frames are stitched between them, and
// the result wears them once, at its top and bottom.
struct ScrollChrome {
    int top = 0;
    int bottom = 0;

    // Neither side may take more of the frame than this share.
    static constexpr int largestShareDivisor = 3;

    // The rows equal at the same place in every two neighbouring frames that differ;
    // nothing when fewer than two such frames exist or their sizes differ.
    static ScrollChrome find(const QList<QImage>& frames);
    // The frame between the chrome, reading the frame's own pixels (valid while it lives).
    static QImage middle(const QImage& frame, ScrollChrome chrome);
    // ImageStitcher::stitch of the frames between their chrome, with the first frame's top
    // rows above and the last frame's bottom rows below.
    static std::optional<QImage> stitch(const QList<QImage>& frames);
    // Frames whose content agrees may still differ in one narrow strip of columns (an overlay
    // scroll bar that fades, or a scroll bar whose thumb moves with the content) and in a few
    // stray pixels (a blinking caret): the strip is this share of the width, and at most one
    // pixel in `strayPixelShare` may differ outside it.
    static constexpr int stripShare = 32;
    static constexpr int strayPixelShare = 400;

    // Every pixel equal but the strip and the strays. Two sampled rows decide too early on text
    // that repeats (terminals, logs, tables), where they match while the content moved.
    static bool sameFrame(const QImage& kept, const QImage& candidate);
    // The largest overlap whose rows are exactly equal (screen pixels repeat exactly, and
    // lines of text that differ in a few pixels defeat a sampled comparison); else the overlap
    // equal but for the strip and the fewest strays; else the stitcher's own search.
    static int exactOverlapFirst(const PixelBuffer& previous, const PixelBuffer& next);
    // How far the content moved from previous to next, between their chrome.
    static std::optional<int> contentOffset(const QImage& previous, const QImage& next);
};
