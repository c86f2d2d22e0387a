#pragma once

#include "Scrolling/PixelBuffer.h"

#include <QImage>
#include <QList>
#include <QRect>

#include <optional>

// Matches the frames of a scrolled view: which rows and columns stay fixed, whether two
// frames show the same view, how far the content moved between them, and the stitch of them
// all. A value of it is the fixed part found: the borders, tool bars, column headers and status
// bars above and below, side bars and gutters beside that stay where they are while the content
// moves. Left in, they sit between every two frames and no overlap can be found; so the frames
// are compared between them, and the result wears them once, as a window as tall as the page
// would show them.
struct FrameMatcher {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;

    // Neither side may take more of the frame than this share.
    static constexpr int largestShareDivisor = 3;
    // Rows beside the fixed rows (and the frame's edges) that stay in place but blend with
    // the moving content (a bar's shadow, a fade, a translucent bar, a partial repaint) take
    // no part in the comparison and never reach the result from a later frame. A web page's
    // raised bar casts up to about 24 px of shadow, twice that at scale 2; small views give
    // up less: an eighth of their moving rows.
    static constexpr int blendMargin = 48;
    static constexpr int blendMarginShare = 8;

    // The rows and columns equal at the same place in every two neighbouring frames that
    // differ; nothing when fewer than two such frames exist or their sizes differ.
    static FrameMatcher find(const QList<QImage>& frames);
    // The frame between the fixed rows, reading the frame's own pixels (valid while it lives).
    static QImage middle(const QImage& frame, FrameMatcher chrome);

    struct Stitched {
        // Nothing when not even a part could be made.
        std::optional<QImage> image;
        // False when two frames that had to overlap did not: the image then ends with the
        // last frame joined before them.
        bool complete = true;
    };
    // The frames stitched between their fixed parts, joined in the middle of each overlap.
    // Every step of a scrolling capture moves the content less than the view, so a pair of
    // frames without an overlap is a failure, never laid end to end.
    static Stitched stitchKeepingPart(const QList<QImage>& frames);
    // The whole stitch, or nothing.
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

    struct Movement {
        int offset; // rows the content moved up
        int movingRows; // rows of the view between the fixed rows
    };
    // How far the content moved from previous to next, compared between their fixed parts.
    static std::optional<Movement> movement(const QImage& previous, const QImage& next);
    static std::optional<int> contentOffset(const QImage& previous, const QImage& next);

private:
    struct PairMatch {
        int offset; // rows the content moved up
        int top, end; // the frames' rows [top, end) that were compared
    };
    static QRect regionOf(QSize size, FrameMatcher chrome, bool margins);
    // How two frames of one size and 32-bit layout overlap between their fixed parts.
    static std::optional<PairMatch> matchPair(const QImage& previous, const QImage& next, FrameMatcher chrome);
};
