#include "Editor/GaussianBlur.h"

#include "platform/LargeImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// One premultiplied pixel as four floats; GCC and Clang turn arithmetic on it into SIMD.
using float4 = float __attribute__((vector_size(16)));
using int4 = std::int32_t __attribute__((vector_size(16)));
using byte4 = std::uint8_t __attribute__((vector_size(4)));

// The kernel is cut at four sigma, where it has fallen below 0.04 % of its peak.
constexpr double kernelExtent = 4.0;
// Pixels of sigma kept in the reduced image: enough that the tent filter's aliasing is damped
// below one level of 255 and bilinear interpolation follows the blurred signal closely.
constexpr double reducedSigma = 4.0;

#if defined(__SSE2__)
// The byte/float conversions are most of the cost of a pass over a full-size image; SSE2, which
// every x86-64 processor has, does each in a few instructions where the generic form goes
// channel by channel.
inline float4 load(std::uint32_t pixel)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_cvtsi32_si128(int(pixel));
    return float4(_mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero)));
}

inline std::uint32_t store(float4 value)
{
    // Every weight is positive, so values stay within 0…255 and colour never exceeds alpha.
    const __m128i words = _mm_cvtps_epi32(__m128(value));
    const __m128i halves = _mm_packs_epi32(words, words);
    return std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(halves, halves)));
}
#else
inline float4 load(std::uint32_t pixel)
{
    byte4 bytes;
    std::memcpy(&bytes, &pixel, sizeof pixel);
    return __builtin_convertvector(bytes, float4);
}

inline std::uint32_t store(float4 value)
{
    // Every weight is positive, so values stay within 0…255 and colour never exceeds alpha.
    const int4 rounded = __builtin_convertvector(value + 0.5f, int4);
    const byte4 bytes = __builtin_convertvector(rounded, byte4);
    std::uint32_t pixel;
    std::memcpy(&pixel, &bytes, sizeof pixel);
    return pixel;
}
#endif

std::vector<float> gaussianKernel(double sigma)
{
    const int radius = std::max(1, int(std::ceil(kernelExtent * sigma)));
    std::vector<float> weights(2 * radius + 1);
    double sum = 0;
    for (int k = -radius; k <= radius; ++k) {
        const double w = std::exp(-double(k) * k / (2 * sigma * sigma));
        weights[k + radius] = float(w);
        sum += w;
    }
    for (float& w : weights)
        w = float(w / sum);
    return weights;
}

// A rectangle of float pixels, rows stored one after another.
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<float4> pixels;

    Plane(int w, int h)
        : width(w)
        , height(h)
        , pixels(std::size_t(w) * std::size_t(h), float4 {})
    {
    }
    float4* row(int y) { return pixels.data() + std::size_t(y) * std::size_t(width); }
    const float4* row(int y) const { return pixels.data() + std::size_t(y) * std::size_t(width); }
};

// Reads source pixels as premultiplied ARGB32; RGB32's unused byte is forced to opaque.
struct SourceRows {
    QImage image;
    std::uint32_t alphaFill = 0;

    explicit SourceRows(const QImage& source)
    {
        if (source.format() == QImage::Format_RGB32) {
            image = source;
            alphaFill = 0xFF000000u;
        } else if (source.format() == QImage::Format_ARGB32_Premultiplied) {
            image = source;
        } else {
            image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
    }
    const std::uint32_t* row(int y) const { return reinterpret_cast<const std::uint32_t*>(image.constScanLine(y)); }
};

// Convolves each row with the kernel, treating everything beyond the row as zero.
void convolveRows(Plane& plane, const std::vector<float>& kernel)
{
    const int radius = int(kernel.size() / 2);
    std::vector<float4> padded(std::size_t(plane.width + 2 * radius), float4 {});
    for (int y = 0; y < plane.height; ++y) {
        float4* row = plane.row(y);
        std::copy(row, row + plane.width, padded.begin() + radius);
        for (int x = 0; x < plane.width; ++x) {
            const float4* window = padded.data() + x;
            float4 sum {};
            for (std::size_t k = 0; k < kernel.size(); ++k)
                sum += kernel[k] * window[k];
            row[x] = sum;
        }
    }
}

// Convolves each column with the kernel, a whole row at a time so memory is read in order.
Plane convolveColumns(const Plane& plane, const std::vector<float>& kernel, int outHeight, int shift)
{
    // Output row y takes input rows y - shift - radius … y - shift + radius.
    const int radius = int(kernel.size() / 2);
    Plane out(plane.width, outHeight);
    for (int y = 0; y < outHeight; ++y) {
        float4* target = out.row(y);
        const int first = std::max(0, y - shift - radius);
        const int last = std::min(plane.height - 1, y - shift + radius);
        for (int source = first; source <= last; ++source) {
            const float weight = kernel[std::size_t(source - (y - shift) + radius)];
            const float4* input = plane.row(source);
            for (int x = 0; x < plane.width; ++x)
                target[x] += weight * input[x];
        }
    }
    return out;
}

// An image whose rows `fillRow(y, pixels)` writes; null when the memory cannot be had.
QImage packedImage(int width, int height, const auto& fillRow)
{
    QImage result = LargeImage::uninitialized(width, height, QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return result;
    for (int y = 0; y < height; ++y)
        fillRow(y, reinterpret_cast<std::uint32_t*>(result.scanLine(y)));
    return result;
}

QImage exactBlur(const SourceRows& source, double sigma, const QMargins& m)
{
    const int w = source.image.width(), h = source.image.height();
    const int outW = w + m.left() + m.right(), outH = h + m.top() + m.bottom();
    const std::vector<float> kernel = gaussianKernel(sigma);
    // Rows: the source's rows only, already at the output's width (the margins are zero).
    Plane rows(outW, h);
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* in = source.row(y);
        float4* out = rows.row(y) + m.left();
        for (int x = 0; x < w; ++x)
            out[x] = load(in[x] | source.alphaFill);
    }
    convolveRows(rows, kernel);
    const Plane blurred = convolveColumns(rows, kernel, outH, m.top());
    return packedImage(outW, outH, [&](int y, std::uint32_t* out) {
        const float4* in = blurred.row(y);
        for (int x = 0; x < outW; ++x)
            out[x] = store(in[x]);
    });
}

// Where output pixel i of a resampling by `factor` falls between two reduced samples: the first
// sample's index (shifted by one, so the sample just before the edge has index 0) and the weight
// of the second.
struct Tap {
    int index;
    float weight;
};

std::vector<Tap> taps(int count, int factor)
{
    std::vector<Tap> result(std::size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const double u = (i + 0.5) / factor - 0.5;
        const double floorU = std::floor(u);
        result[std::size_t(i)] = { int(floorU) + 1, float(u - floorU) };
    }
    return result;
}

QImage reducedBlur(const SourceRows& source, double sigma, const QMargins& m, int factor)
{
    const int w = source.image.width(), h = source.image.height();
    const int outW = w + m.left() + m.right(), outH = h + m.top() + m.bottom();
    // One reduced sample before the output and enough after it for the interpolation.
    const int smallW = (outW + factor - 1) / factor + 2;
    const int smallH = (outH + factor - 1) / factor + 2;
    const std::vector<Tap> columns = taps(outW, factor);
    const std::vector<Tap> rows = taps(outH, factor);

    // Down: the transpose of bilinear interpolation, a tent filter twice the factor wide.
    Plane small(smallW, smallH);
    std::vector<float4> line(static_cast<std::size_t>(smallW));
    const float norm = 1.0f / float(factor * factor);
    for (int y = 0; y < h; ++y) {
        std::fill(line.begin(), line.end(), float4 {});
        const std::uint32_t* in = source.row(y);
        // Neighbouring pixels feed the same two samples: sum in registers, store when the pair moves on
        // (by exactly one sample, since a pixel is less than a sample apart).
        const Tap* tap = columns.data() + m.left();
        int current = tap[0].index;
        float4 first {}, second {};
        for (int x = 0; x < w; ++x) {
            if (tap[x].index != current) {
                line[std::size_t(current)] += first;
                first = second;
                second = float4 {};
                current = tap[x].index;
            }
            const float4 p = load(in[x] | source.alphaFill);
            const float4 share = tap[x].weight * p;
            first += p - share;
            second += share;
        }
        line[std::size_t(current)] += first;
        line[std::size_t(current) + 1] += second;
        const Tap& rowTap = rows[std::size_t(y + m.top())];
        float4* upper = small.row(rowTap.index);
        float4* lower = small.row(rowTap.index + 1);
        const float lowerWeight = rowTap.weight * norm, upperWeight = norm - lowerWeight;
        for (int i = 0; i < smallW; ++i) {
            upper[i] += upperWeight * line[std::size_t(i)];
            lower[i] += lowerWeight * line[std::size_t(i)];
        }
    }

    // The tent down and the interpolation up each add a variance of factor² / 6.
    const double remaining = sigma * sigma / double(factor * factor) - 1.0 / 3.0;
    if (remaining > 0) {
        const std::vector<float> kernel = gaussianKernel(std::sqrt(remaining));
        convolveRows(small, kernel);
        small = convolveColumns(small, kernel, smallH, 0);
    }

    // Up: bilinear, rows first into one reduced line, then along it.
    return packedImage(outW, outH, [&](int y, std::uint32_t* out) {
        const Tap& rowTap = rows[std::size_t(y)];
        const float4* upper = small.row(rowTap.index);
        const float4* lower = small.row(rowTap.index + 1);
        for (int i = 0; i < smallW; ++i)
            line[std::size_t(i)] = upper[i] + rowTap.weight * (lower[i] - upper[i]);
        int current = -1;
        float4 base {}, slope {};
        for (int x = 0; x < outW; ++x) {
            const Tap& tap = columns[std::size_t(x)];
            if (tap.index != current) {
                current = tap.index;
                base = line[std::size_t(current)];
                slope = line[std::size_t(current) + 1] - base;
            }
            out[x] = store(base + tap.weight * slope);
        }
    });
}

} // namespace

int GaussianBlur::reductionFor(double sigma)
{
    return std::max(1, int(std::floor(sigma / reducedSigma)));
}

QImage GaussianBlur::apply(const QImage& source, double sigma, const QMargins& margins)
{
    return apply(source, sigma, margins, reductionFor(sigma));
}

QImage GaussianBlur::apply(const QImage& source, double sigma, const QMargins& margins, int reduction)
{
    if (source.isNull() || !(sigma > 0) || reduction < 1 || margins.left() < 0 || margins.top() < 0
        || margins.right() < 0 || margins.bottom() < 0)
        return QImage();
    try {
        const SourceRows rows(source);
        if (rows.image.isNull())
            return QImage();
        return reduction == 1 ? exactBlur(rows, sigma, margins) : reducedBlur(rows, sigma, margins, reduction);
    } catch (const std::bad_alloc&) {
        // An image too large for memory has no blur; callers show their placeholder instead.
        return QImage();
    }
}
