#pragma once

#include <QImage>
#include <QMargins>

// A Gaussian blur of an image, fast enough to run while the user waits: either of the image lying
// on an endless transparent plane (a glow around a shape), or with its edges extended, so the
// result is opaque all over and the surroundings never fade it (a blur that hides). Large blurs are computed at a
// reduced resolution: a tent filter takes the image down by an integer factor, an exact Gaussian blurs the small image,
// and bilinear interpolation brings it back; the three kernels together have the variance of the requested Gaussian.
namespace GaussianBlur {

// What lies beyond the source's edges.
enum class Edges {
    // Nothing: the blur fades towards transparency near the edges and in the margins.
    transparent,
    // The source itself: every output pixel is a weighted average of source pixels only, at full
    // opacity, and the margins repeat the blurred edge.
    extended,
};

// The blurred image over the source grown by `margins` (ARGB32 premultiplied). A null source or a
// sigma that is not positive gives a null image.
QImage apply(const QImage& source, double sigma, const QMargins& margins = {}, Edges edges = Edges::transparent);
// The same at an explicit reduction factor; 1 convolves every pixel with the whole kernel.
QImage apply(
    const QImage& source, double sigma, const QMargins& margins, int reduction, Edges edges = Edges::transparent);
// The reduction apply() uses: the largest factor that keeps about four pixels of sigma.
int reductionFor(double sigma);

} // namespace GaussianBlur
