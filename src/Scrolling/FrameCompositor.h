#pragma once

#include <QImage>

#include <optional>
#include <vector>

// Draws the stitched frames into the result. Each canvas row is written exactly once:
// a frame only shows the rows above the next frame's top, so only those are drawn.
class FrameCompositor {
public:
    FrameCompositor() = delete;

    // The top `rows` rows of `frame` go to canvas rows canvasTop … canvasTop + rows − 1,
    // stretched or squeezed to the canvas width.
    struct Slice {
        QImage frame;
        int rows;
        int canvasTop;
    };

    // A width × height image covered by the slices (which must tile it top-down), opaque
    // RGB32 unless a frame has an alpha channel. Nothing when the canvas cannot be made.
    static std::optional<QImage> compose(const std::vector<Slice>& slices, int width, int height);

    // True when the image is tagged with a colour space other than sRGB and its colours
    // must be converted before they are compared or drawn.
    static bool needsColourMatching(const QImage& image);
};
