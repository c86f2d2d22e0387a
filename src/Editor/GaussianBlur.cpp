#include "Editor/GaussianBlur.h"

#include "base/LargeImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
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

// Where a 32-bit pixel keeps its alpha in memory, and so its float4 form.
constexpr std::size_t alphaByte = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 3 : 0;

// Turns a blur of the source on a transparent plane into one with the source's edges extended.
// Each pixel's alpha is then the share of its kernel that fell on the source (times the source's
// own alpha), so dividing by it gives the average over the source alone, made opaque. Beyond the
// kernel's reach nothing fell; those rows and columns repeat the nearest ones that were reached,
// which for a rectangle of support are whole rows and columns.
void extendEdges(Plane& plane)
{
    // Far below one level of 255, yet well within float precision of the sums.
    constexpr float reached = 1e-3f;
    int firstRow = -1, lastRow = -1;
    for (int y = 0; y < plane.height; ++y) {
        float4* row = plane.row(y);
        int first = -1, last = -1;
        for (int x = 0; x < plane.width; ++x) {
            const float alpha = row[x][alphaByte];
            if (alpha > reached) {
                row[x] = row[x] * (255.0f / alpha);
                row[x][alphaByte] = 255.0f;
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        if (first < 0)
            continue;
        std::fill(row, row + first, row[first]);
        std::fill(row + last + 1, row + plane.width, row[last]);
        if (firstRow < 0)
            firstRow = y;
        lastRow = y;
    }
    if (firstRow < 0)
        return;
    for (int y = 0; y < firstRow; ++y)
        std::copy(plane.row(firstRow), plane.row(firstRow) + plane.width, plane.row(y));
    for (int y = lastRow + 1; y < plane.height; ++y)
        std::copy(plane.row(lastRow), plane.row(lastRow) + plane.width, plane.row(y));
}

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

QImage exactBlur(const SourceRows& source, double sigma, const QMargins& m, GaussianBlur::Edges edges)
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
    Plane blurred = convolveColumns(rows, kernel, outH, m.top());
    if (edges == GaussianBlur::Edges::extended)
        extendEdges(blurred);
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

// Fractional bits of the upscale's fixed point: 255 · 2^7 still fits a signed 16-bit lane.
constexpr int fraction = 7;

// Source rows are summed in 16-bit lanes, a block of rows at a time, and then added to 32-bit
// sums: Σ k·p over a block of n rows stays below 2^16 for n ≤ 22, so it comes out exact even
// where its parts wrap around.
constexpr int maxBlockRows = 22;

// The sums of a block of rows for 16 channels (four pixels) at `offset`, added to the run's
// 32-bit sums: S += Σ p, K += Σ (first + k)·p over the block's k-th row.
#if defined(__SSE2__)
inline void addBlockColumns(const std::uint8_t* const* rows, int n, std::size_t offset, __m128i fill, int first,
    std::int32_t* sum, std::int32_t* weighted)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i sumLo = zero, sumHi = zero, runningLo = zero, runningHi = zero;
    for (int r = 0; r < n; ++r) {
        const __m128i bytes = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + offset)), fill);
        sumLo = _mm_add_epi16(sumLo, _mm_unpacklo_epi8(bytes, zero));
        sumHi = _mm_add_epi16(sumHi, _mm_unpackhi_epi8(bytes, zero));
        runningLo = _mm_add_epi16(runningLo, sumLo);
        runningHi = _mm_add_epi16(runningHi, sumHi);
    }
    // With R = Σ of the running sums, Σ k·p = n·S − R.
    const __m128i count = _mm_set1_epi16(std::int16_t(n)), offsetRows = _mm_set1_epi16(std::int16_t(first));
    for (const auto& [s, running, at] : { std::tuple { sumLo, runningLo, 0 }, { sumHi, runningHi, 8 } }) {
        const __m128i k = _mm_sub_epi16(_mm_mullo_epi16(s, count), running);
        // first·S as 32-bit products of 16-bit lanes.
        const __m128i productLo = _mm_mullo_epi16(s, offsetRows), productHi = _mm_mulhi_epu16(s, offsetRows);
        auto* sums = reinterpret_cast<__m128i*>(sum + offset + at);
        auto* weights = reinterpret_cast<__m128i*>(weighted + offset + at);
        _mm_storeu_si128(sums, _mm_add_epi32(_mm_loadu_si128(sums), _mm_unpacklo_epi16(s, zero)));
        _mm_storeu_si128(sums + 1, _mm_add_epi32(_mm_loadu_si128(sums + 1), _mm_unpackhi_epi16(s, zero)));
        _mm_storeu_si128(weights,
            _mm_add_epi32(_mm_loadu_si128(weights),
                _mm_add_epi32(_mm_unpacklo_epi16(k, zero), _mm_unpacklo_epi16(productLo, productHi))));
        _mm_storeu_si128(weights + 1,
            _mm_add_epi32(_mm_loadu_si128(weights + 1),
                _mm_add_epi32(_mm_unpackhi_epi16(k, zero), _mm_unpackhi_epi16(productLo, productHi))));
    }
}
#endif

#if defined(__x86_64__) || defined(__i386__)
#define BRIMLOW_WIDE_VECTORS 1
// The same for 32 channels (eight pixels) with AVX2, where the processor has it.
__attribute__((target("avx2"))) void addBlockColumnsWide(const std::uint8_t* const* rows, int n, std::size_t offset,
    std::uint32_t alphaFill, int first, std::int32_t* sum, std::int32_t* weighted)
{
    const __m256i fill = _mm256_set1_epi32(int(alphaFill));
    __m256i sumLo = _mm256_setzero_si256(), sumHi = sumLo, runningLo = sumLo, runningHi = sumLo;
    for (int r = 0; r < n; ++r) {
        const __m256i bytes
            = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[r] + offset)), fill);
        sumLo = _mm256_add_epi16(sumLo, _mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes)));
        sumHi = _mm256_add_epi16(sumHi, _mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1)));
        runningLo = _mm256_add_epi16(runningLo, sumLo);
        runningHi = _mm256_add_epi16(runningHi, sumHi);
    }
    const __m256i count = _mm256_set1_epi16(std::int16_t(n));
    const __m256i offsetRows = _mm256_set1_epi32(first);
    std::size_t at = offset;
    for (const auto& [s, running] : { std::pair { sumLo, runningLo }, { sumHi, runningHi } }) {
        const __m256i k = _mm256_sub_epi16(_mm256_mullo_epi16(s, count), running);
        for (int half = 0; half < 2; ++half, at += 8) {
            const __m256i s32
                = _mm256_cvtepu16_epi32(half ? _mm256_extracti128_si256(s, 1) : _mm256_castsi256_si128(s));
            const __m256i k32
                = _mm256_cvtepu16_epi32(half ? _mm256_extracti128_si256(k, 1) : _mm256_castsi256_si128(k));
            auto* sums = reinterpret_cast<__m256i*>(sum + at);
            auto* weights = reinterpret_cast<__m256i*>(weighted + at);
            _mm256_storeu_si256(sums, _mm256_add_epi32(_mm256_loadu_si256(sums), s32));
            _mm256_storeu_si256(weights,
                _mm256_add_epi32(
                    _mm256_loadu_si256(weights), _mm256_add_epi32(k32, _mm256_mullo_epi32(s32, offsetRows))));
        }
    }
}

// Eight pixels of a run per step: from `x` while they fit the row; gives where it stopped.
__attribute__((target("avx2"))) int interpolateRunWide(
    __m128i first, __m128i delta, int begin, int x, int end, int width, std::uint32_t* out)
{
    // Registers of four pixels: first + (k + 0…3)·delta, and the next four.
    const __m256i step = _mm256_broadcastsi128_si256(delta);
    const __m256i position = _mm256_setr_epi16(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    __m256i lowPixels = _mm256_add_epi16(_mm256_broadcastsi128_si256(first),
        _mm256_mullo_epi16(step, _mm256_add_epi16(position, _mm256_set1_epi16(std::int16_t(x - begin)))));
    const __m256i four = _mm256_slli_epi16(step, 2);
    __m256i highPixels = _mm256_add_epi16(lowPixels, four);
    const __m256i eight = _mm256_slli_epi16(step, 3);
    const __m256i half = _mm256_set1_epi16(1 << (fraction - 1));
    for (; x < end && x + 8 <= width; x += 8) {
        __m256i lo = _mm256_srai_epi16(_mm256_add_epi16(lowPixels, half), fraction);
        __m256i hi = _mm256_srai_epi16(_mm256_add_epi16(highPixels, half), fraction);
        lo = _mm256_min_epi16(lo, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(lo, 0xFF), 0xFF));
        hi = _mm256_min_epi16(hi, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(hi, 0xFF), 0xFF));
        // packus works within 128-bit lanes: put the pixels back in order.
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), bytes);
        lowPixels = _mm256_add_epi16(lowPixels, eight);
        highPixels = _mm256_add_epi16(highPixels, eight);
    }
    return x;
}
#endif

const bool wideVectors =
#if defined(BRIMLOW_WIDE_VECTORS)
    __builtin_cpu_supports("avx2");
#else
    false;
#endif

// The vertical half of the tent filter: per channel of a row, the sums over a run of source
// rows that share their two reduced rows, S = Σ p and K = Σ k·p for the run's k-th row. The
// rows' weights for the lower reduced row grow by 1/factor a row, so the run's share of the
// lower row is w0·S + K / factor, and the upper row gets S minus that.
class ColumnSums {
public:
    explicit ColumnSums(int width)
        : m_channels(std::size_t(width) * 4)
        , m_sum(m_channels)
        , m_weighted(m_channels)
    {
    }

    const std::vector<std::int32_t>& sum() const { return m_sum; }
    const std::vector<std::int32_t>& weighted() const { return m_weighted; }

    void addRun(const std::vector<const std::uint8_t*>& rows, std::uint32_t alphaFill, int factor)
    {
        std::fill(m_sum.begin(), m_sum.end(), 0);
        std::fill(m_weighted.begin(), m_weighted.end(), 0);
        // Runs of up to `factor` rows cut into equal blocks of at most maxBlockRows.
        const int blocks = (factor + maxBlockRows - 1) / maxBlockRows;
        const int blockRows = std::max(1, (factor + blocks - 1) / blocks);
        const int count = int(rows.size());
        for (int first = 0; first < count; first += blockRows)
            addBlock(rows.data() + first, std::min(blockRows, count - first), first, alphaFill);
    }

private:
    void addBlock(const std::uint8_t* const* rows, int n, int first, std::uint32_t alphaFill)
    {
        std::size_t i = 0;
#if defined(__SSE2__)
#if defined(BRIMLOW_WIDE_VECTORS)
        if (wideVectors) {
            for (; i + 32 <= m_channels; i += 32)
                addBlockColumnsWide(rows, n, i, alphaFill, first, m_sum.data(), m_weighted.data());
        }
#endif
        const __m128i fill = _mm_set1_epi32(int(alphaFill));
        for (; i + 16 <= m_channels; i += 16)
            addBlockColumns(rows, n, i, fill, first, m_sum.data(), m_weighted.data());
#endif
        for (; i < m_channels; ++i) {
            const std::uint8_t fill = (i & 3) == alphaByte ? std::uint8_t(alphaFill >> 24) : 0;
            for (int r = 0; r < n; ++r) {
                const int p = rows[r][i] | fill;
                m_sum[i] += p;
                m_weighted[i] += (first + r) * p;
            }
        }
    }

    std::size_t m_channels;
    std::vector<std::int32_t> m_sum;
    std::vector<std::int32_t> m_weighted;
};

// Consecutive outputs that lie between the same two reduced samples.
struct Run {
    int begin;
    int end;
    int index;
    float weight; // of the second sample at `begin`
};

std::vector<Run> runsOf(const std::vector<Tap>& taps, int from, int to)
{
    std::vector<Run> runs;
    for (int i = from; i < to; ++i) {
        const Tap& tap = taps[std::size_t(i)];
        if (runs.empty() || runs.back().index != tap.index)
            runs.push_back({ i - from, i - from + 1, tap.index, tap.weight });
        else
            runs.back().end = i - from + 1;
    }
    return runs;
}

// The horizontal half: the same sums along a row of S (or K) values, one run of columns per pair
// of reduced samples, added into the two reduced rows with the weights given.
void tentAlongRow(const std::int32_t* values, const std::vector<Run>& runs, int factor, float4* upper, float4* lower,
    float upperScale, float lowerScale)
{
    const float inverseFactor = 1.0f / float(factor);
    for (const Run& run : runs) {
        // S = Σ v and K = Σ k·v, from the running sums R: K = n·S − R.
        float4 sum {}, running {};
        for (int x = run.begin; x < run.end; ++x) {
            const std::int32_t* v = values + 4 * std::size_t(x);
#if defined(__SSE2__)
            sum += float4(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v))));
#else
            sum += float4 { float(v[0]), float(v[1]), float(v[2]), float(v[3]) };
#endif
            running += sum;
        }
        const float4 second = run.weight * sum + inverseFactor * (float(run.end - run.begin) * sum - running);
        const float4 first = sum - second;
        upper[run.index] += upperScale * first;
        upper[run.index + 1] += upperScale * second;
        lower[run.index] += lowerScale * first;
        lower[run.index + 1] += lowerScale * second;
    }
}

// Writes one output row by bilinear interpolation of a reduced row `line`: between two samples
// the values are an arithmetic sequence, run in fixed point.
void interpolateRow(const float4* line, const std::vector<Run>& runs, int width, int factor, std::uint32_t* out)
{
    const float scale = float(1 << fraction);
    const float stepScale = scale / float(factor);
    for (const Run& run : runs) {
        const float4 base = line[run.index];
        const float4 slope = line[run.index + 1] - base;
        const float4 start = (base + run.weight * slope) * scale;
        const float4 step = slope * stepScale;
        int x = run.begin;
#if defined(__SSE2__)
        // Two pixels per register; pixels past the run are written, then overwritten by the next run.
        const __m128i first = _mm_packs_epi32(_mm_cvtps_epi32(__m128(start)), _mm_cvtps_epi32(__m128(start)));
        const __m128i delta = _mm_packs_epi32(_mm_cvtps_epi32(__m128(step)), _mm_cvtps_epi32(__m128(step)));
#if defined(BRIMLOW_WIDE_VECTORS)
        if (wideVectors)
            x = interpolateRunWide(first, delta, run.begin, x, run.end, width, out);
#endif
        __m128i even = _mm_add_epi16(_mm_add_epi16(first, _mm_slli_si128(delta, 8)),
            _mm_mullo_epi16(delta, _mm_set1_epi16(std::int16_t(x - run.begin))));
        __m128i odd = _mm_add_epi16(even, _mm_add_epi16(delta, delta));
        const __m128i advance = _mm_slli_epi16(delta, 2);
        const __m128i half = _mm_set1_epi16(1 << (fraction - 1));
        for (; x < run.end && x + 4 <= width; x += 4) {
            __m128i lo = _mm_srai_epi16(_mm_add_epi16(even, half), fraction);
            __m128i hi = _mm_srai_epi16(_mm_add_epi16(odd, half), fraction);
            // Premultiplied: no colour above its alpha, whatever the rounding did.
            lo = _mm_min_epi16(lo, _mm_shufflehi_epi16(_mm_shufflelo_epi16(lo, 0xFF), 0xFF));
            hi = _mm_min_epi16(hi, _mm_shufflehi_epi16(_mm_shufflelo_epi16(hi, 0xFF), 0xFF));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
            even = _mm_add_epi16(even, advance);
            odd = _mm_add_epi16(odd, advance);
        }
        if (x >= run.end)
            continue;
#endif
        int firstValue[4], deltaValue[4];
        for (int c = 0; c < 4; ++c) {
            firstValue[c] = int(std::nearbyint(start[c]));
            deltaValue[c] = int(std::nearbyint(step[c]));
        }
        for (; x < run.end; ++x) {
            const int k = x - run.begin;
            int channel[4];
            for (int c = 0; c < 4; ++c)
                channel[c] = std::clamp(
                    (std::int16_t(firstValue[c] + k * deltaValue[c]) + (1 << (fraction - 1))) >> fraction, 0, 255);
            std::uint8_t bytes[4];
            for (int c = 0; c < 4; ++c)
                bytes[c] = std::uint8_t(std::min(channel[c], channel[alphaByte]));
            std::memcpy(out + x, bytes, 4);
        }
    }
}

QImage reducedBlur(const SourceRows& source, double sigma, const QMargins& m, int factor, GaussianBlur::Edges edges)
{
    const int w = source.image.width(), h = source.image.height();
    const int outW = w + m.left() + m.right(), outH = h + m.top() + m.bottom();
    // One reduced sample before the output and enough after it for the interpolation.
    const int smallW = (outW + factor - 1) / factor + 2;
    const int smallH = (outH + factor - 1) / factor + 2;
    const std::vector<Tap> columns = taps(outW, factor);
    const std::vector<Tap> rows = taps(outH, factor);

    // Down: the transpose of bilinear interpolation, a tent filter twice the factor wide, in
    // exact integer sums over each run of rows and columns that share their reduced samples.
    Plane small(smallW, smallH);
    const float norm = 1.0f / float(factor * factor);
    const float inverseFactor = 1.0f / float(factor);
    ColumnSums sums(w);
    const std::vector<Run> sourceColumns = runsOf(columns, m.left(), m.left() + w);
    std::vector<const std::uint8_t*> runRows;
    for (const Run& run : runsOf(rows, m.top(), m.top() + h)) {
        runRows.clear();
        for (int y = run.begin; y < run.end; ++y)
            runRows.push_back(reinterpret_cast<const std::uint8_t*>(source.row(y)));
        sums.addRun(runRows, source.alphaFill, factor);
        float4* upper = small.row(run.index);
        float4* lower = small.row(run.index + 1);
        // Lower row: w0·S + K / factor; upper row: S minus that.
        tentAlongRow(
            sums.sum().data(), sourceColumns, factor, upper, lower, norm * (1 - run.weight), norm * run.weight);
        tentAlongRow(
            sums.weighted().data(), sourceColumns, factor, upper, lower, -norm * inverseFactor, norm * inverseFactor);
    }

    // The tent down and the interpolation up each add a variance of factor² / 6.
    const double remaining = sigma * sigma / double(factor * factor) - 1.0 / 3.0;
    if (remaining > 0) {
        const std::vector<float> kernel = gaussianKernel(std::sqrt(remaining));
        convolveRows(small, kernel);
        small = convolveColumns(small, kernel, smallH, 0);
    }
    // Interpolating between opaque samples stays opaque.
    if (edges == GaussianBlur::Edges::extended)
        extendEdges(small);

    // Up: bilinear, rows first into one reduced line, then along it.
    std::vector<float4> line(static_cast<std::size_t>(smallW));
    const std::vector<Run> outputColumns = runsOf(columns, 0, outW);
    return packedImage(outW, outH, [&](int y, std::uint32_t* out) {
        const Tap& rowTap = rows[std::size_t(y)];
        const float4* upper = small.row(rowTap.index);
        const float4* lower = small.row(rowTap.index + 1);
        for (int i = 0; i < smallW; ++i)
            line[std::size_t(i)] = upper[i] + rowTap.weight * (lower[i] - upper[i]);
        interpolateRow(line.data(), outputColumns, outW, factor, out);
    });
}

} // namespace

int GaussianBlur::reductionFor(double sigma)
{
    return std::max(1, int(std::floor(sigma / reducedSigma)));
}

QImage GaussianBlur::apply(const QImage& source, double sigma, const QMargins& margins, Edges edges)
{
    return apply(source, sigma, margins, reductionFor(sigma), edges);
}

QImage GaussianBlur::apply(const QImage& source, double sigma, const QMargins& margins, int reduction, Edges edges)
{
    if (source.isNull() || !(sigma > 0) || reduction < 1 || margins.left() < 0 || margins.top() < 0
        || margins.right() < 0 || margins.bottom() < 0)
        return QImage();
    try {
        const SourceRows rows(source);
        if (rows.image.isNull())
            return QImage();
        return reduction == 1 ? exactBlur(rows, sigma, margins, edges)
                              : reducedBlur(rows, sigma, margins, reduction, edges);
    } catch (const std::bad_alloc&) {
        // An image too large for memory has no blur; callers show their placeholder instead.
        return QImage();
    }
}
