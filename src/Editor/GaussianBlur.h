#pragma once

#include <QImage>
#include <QMargins>

// A Gaussian blur of an image lying on an endless transparent plane, fast enough to run while the
// user waits. Large blurs are computed at a reduced resolution: a tent filter takes the image down
// by an integer factor, an exact Gaussian blurs the small image, and bilinear interpolation brings
// it back; the three kernels together have the variance of the requested Gaussian.
namespace GaussianBlur {

// The blurred image over the source grown by `margins` (ARGB32 premultiplied). A null source or a
// sigma that is not positive gives a null image.
QImage apply(const QImage& source, double sigma, const QMargins& margins = {});
// The same at an explicit reduction factor; 1 convolves every pixel with the whole kernel.
QImage apply(const QImage& source, double sigma, const QMargins& margins, int reduction);
// The reduction apply() uses: the largest factor that keeps about four pixels of sigma.
int reductionFor(double sigma);

} // namespace GaussianBlur
