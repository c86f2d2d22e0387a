/*
 * Writes one PNG row into a caller's line as a filter-type byte followed by residuals in PNG byte
 * order. Sub is computed first and written at once when enough of its written channel bytes are
 * zero; otherwise Up, Average and Paeth are computed too and the smallest sum of signed magnitudes
 * wins. Residuals are built on whole 32-bit pixels into four planes of m_residuals, with SSE2
 * taking four pixels a step on rows wider than four, and pack() turns the chosen plane into bytes.
 */
#include "platform/linux/PngRowFilter.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The filter types of PNG, as written before each row.
enum class FilterType : std::uint8_t { none = 0, sub = 1, up = 2, average = 3, paeth = 4 };

// Byte 0 is the lowest; in a 0xAARRGGBB pixel it is blue and byte 3 alpha.
inline std::uint8_t byteOf(std::uint32_t word, int i)
{
    return std::uint8_t(word >> (8 * i));
}

// Byte-wise a − b, modulo 256.
inline std::uint32_t minus(std::uint32_t a, std::uint32_t b)
{
    // Setting each byte's top bit in a and clearing it in b keeps every byte's subtraction from
    // borrowing into the next; the XOR then restores the true top bit. E.g. bytes 0x01 − 0x02:
    // 0x81 − 0x02 = 0x7F, corrected by 0x80 to 0xFF, that is −1.
    return ((a | 0x80808080u) - (b & 0x7F7F7F7Fu)) ^ ((a ^ ~b) & 0x80808080u);
}

// E.g. bytes 3 and 6: common bits 2, differing bits 5 shifted to 2, giving 4; the mask drops the
// bit each byte would shift into the byte below.
inline std::uint32_t averageOf(std::uint32_t a, std::uint32_t b)
{
    // floor((a + b) / 2) per byte: the common bits plus half the differing ones.
    return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7Fu);
}

// PNG's Paeth predictor byte by byte, with a left, b above and c upper left; ties prefer a, then
// b. E.g. a 10, b 20, c 15: pa 5, pb 5, pc 0, so c is predicted.
inline std::uint32_t paethOf(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    std::uint32_t predicted = 0;
    for (int i = 0; i < 4; ++i) {
        const int ai = byteOf(a, i), bi = byteOf(b, i), ci = byteOf(c, i);
        const int pa = std::abs(bi - ci), pb = std::abs(ai - ci), pc = std::abs(ai + bi - 2 * ci);
        predicted |= std::uint32_t(pa <= pb && pa <= pc ? ai : pb <= pc ? bi : ci) << (8 * i);
    }
    return predicted;
}

// The filtered words of one pixel x: Sub, Up, Average, Paeth.
struct PixelResiduals {
    std::uint32_t sub, up, average, paeth;
};

inline PixelResiduals residualsAt(const std::uint32_t* cur, const std::uint32_t* prev, int x)
{
    const std::uint32_t a = x > 0 ? cur[x - 1] : 0, b = prev[x], c = x > 0 ? prev[x - 1] : 0;
    return { minus(cur[x], a), minus(cur[x], b), minus(cur[x], averageOf(a, b)), minus(cur[x], paethOf(a, b, c)) };
}

// libpng's measure of how well a filtered row will compress: its bytes read as signed
// magnitudes, summed over the channels written.
inline std::size_t magnitude(std::uint32_t word, std::uint32_t channelMask)
{
    std::size_t sum = 0;
    for (int i = 0; i < 4; ++i) {
        if ((channelMask >> (8 * i)) & 0xFF) {
            const int v = std::int8_t(byteOf(word, i));
            sum += std::size_t(v < 0 ? -v : v);
        }
    }
    return sum;
}

inline std::size_t zeros(std::uint32_t word, std::uint32_t channelMask)
{
    std::size_t n = 0;
    for (int i = 0; i < 4; ++i)
        n += ((channelMask >> (8 * i)) & 0xFF) && byteOf(word, i) == 0;
    return n;
}

#if defined(__SSE2__)
inline __m128i absoluteBytes(__m128i v)
{
    // |int8| as an unsigned byte: the smaller of v and −v (−128 stays 128).
    return _mm_min_epu8(v, _mm_sub_epi8(_mm_setzero_si128(), v));
}

inline __m128i absolute16(__m128i v)
{
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

inline __m128i select(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// The sum of the two 64-bit halves.
inline std::size_t sumOf(__m128i v)
{
    return std::size_t(_mm_cvtsi128_si64(v)) + std::size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
}

// Paeth's predictor for eight channels held as 16-bit lanes.
inline __m128i paeth16(__m128i a, __m128i b, __m128i c)
{
    const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
    const __m128i pa = absolute16(bc), pb = absolute16(ac), pc = absolute16(_mm_add_epi16(bc, ac));
    // SSE2 has only greater-than compares: takeA is pa ≤ pb and pa ≤ pc written as not (pa > pb or
    // pa > pc), takeB is pb ≤ pc, the same tie order as paethOf.
    const __m128i takeA
        = _mm_andnot_si128(_mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc)), _mm_set1_epi16(-1));
    const __m128i takeB = _mm_andnot_si128(_mm_cmpgt_epi16(pb, pc), _mm_set1_epi16(-1));
    return select(takeA, a, select(takeB, b, c));
}
#endif

} // namespace

std::size_t PngRowFilter::filter(int y, std::uint8_t* line)
{
    const int width = m_image.width();
    const auto* cur = reinterpret_cast<const std::uint32_t*>(m_image.constScanLine(y));
    // Row 0 is filtered against m_zeroRow, the all-zero row PNG assumes above the image.
    const std::uint32_t* prev
        = y > 0 ? reinterpret_cast<const std::uint32_t*>(m_image.constScanLine(y - 1)) : m_zeroRow;
    std::uint32_t* sub = m_residuals;
    std::uint32_t* up = sub + width;
    std::uint32_t* average = up + width;
    std::uint32_t* paeth = average + width;

    std::size_t subZeros = 0, subSum = 0;
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i mask = _mm_set1_epi32(int(m_channelMask));
    // 1 in each channel byte that is written.
    const __m128i zeroOnes = _mm_and_si128(mask, _mm_set1_epi8(1));
    __m128i sums = zero, zeroSums = zero;
    // The vector loop loads cur[x − 1], so pixel 0, whose left neighbour is zero, is done alone
    // first; rows of four pixels or fewer go wholly to the scalar loop.
    if (width > 4) {
        sub[0] = minus(cur[0], 0);
        subZeros += zeros(sub[0], m_channelMask);
        subSum += magnitude(sub[0], m_channelMask);
        // Four pixels per step while four remain; e.g. width 10 covers pixels 1 to 8 here and 9 in
        // the loop below.
        for (x = 1; x + 4 <= width; x += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + x));
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + x - 1));
            const __m128i r = _mm_sub_epi8(v, a);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sub + x), r);
            // cmpeq marks zero bytes with 0xFF, masking with zeroOnes turns each written one into
            // 1, and the SAD against zero adds them into two 64-bit halves.
            zeroSums = _mm_add_epi64(zeroSums, _mm_sad_epu8(_mm_and_si128(_mm_cmpeq_epi8(r, zero), zeroOnes), zero));
            sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_and_si128(absoluteBytes(r), mask), zero));
        }
    }
    subZeros += sumOf(zeroSums);
#endif
    for (; x < width; ++x) {
        sub[x] = minus(cur[x], x > 0 ? cur[x - 1] : 0);
        subZeros += zeros(sub[x], m_channelMask);
        subSum += magnitude(sub[x], m_channelMask);
    }
    // Desktop-like when the zeros are at least desktopZeroPercent percent of m_rowBytes,
    // cross-multiplied to stay in integers.
    if (subZeros * 100 >= desktopZeroPercent * m_rowBytes) {
        line[0] = std::uint8_t(FilterType::sub);
        pack(sub, line + 1);
        // The Sub zero count is returned whichever filter is written, so the caller judges every
        // band by the one measure.
        return subZeros;
    }

    // Photo-like: the best of the four filters by libpng's measure.
    std::size_t upSum = 0, averageSum = 0, paethSum = 0;
    x = 0;
#if defined(__SSE2__)
    // Sub's vector magnitudes, gathered in the first pass, are folded in only now that they are
    // needed.
    subSum += sumOf(sums);
    __m128i upSums = zero, averageSums = zero, paethSums = zero;
    if (width > 4) {
        const PixelResiduals first = residualsAt(cur, prev, 0);
        up[0] = first.up;
        average[0] = first.average;
        paeth[0] = first.paeth;
        upSum += magnitude(first.up, m_channelMask);
        averageSum += magnitude(first.average, m_channelMask);
        paethSum += magnitude(first.paeth, m_channelMask);
        const __m128i ones = _mm_set1_epi8(1);
        for (x = 1; x + 4 <= width; x += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + x));
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + x - 1));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + x));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + x - 1));
            const __m128i u = _mm_sub_epi8(v, b);
            // _mm_avg_epu8 rounds up; PNG's average rounds down.
            const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), ones));
            // E.g. a 1, b 2: the rounded-up mean 2 less the low bit of a ^ b, 1, gives PNG's 1.
            const __m128i m = _mm_sub_epi8(v, mean);
            // Paeth's sums need more than eight bits, so a, b and c are widened to 16-bit lanes in
            // two halves; the prediction is always one of a, b or c, so packing back to bytes is
            // exact.
            const __m128i predicted = _mm_packus_epi16(
                paeth16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero)),
                paeth16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero)));
            const __m128i p = _mm_sub_epi8(v, predicted);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(up + x), u);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(average + x), m);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(paeth + x), p);
            upSums = _mm_add_epi64(upSums, _mm_sad_epu8(_mm_and_si128(absoluteBytes(u), mask), zero));
            averageSums = _mm_add_epi64(averageSums, _mm_sad_epu8(_mm_and_si128(absoluteBytes(m), mask), zero));
            paethSums = _mm_add_epi64(paethSums, _mm_sad_epu8(_mm_and_si128(absoluteBytes(p), mask), zero));
        }
    }
    upSum += sumOf(upSums);
    averageSum += sumOf(averageSums);
    paethSum += sumOf(paethSums);
#endif
    for (; x < width; ++x) {
        const PixelResiduals r = residualsAt(cur, prev, x);
        up[x] = r.up;
        average[x] = r.average;
        paeth[x] = r.paeth;
        upSum += magnitude(r.up, m_channelMask);
        averageSum += magnitude(r.average, m_channelMask);
        paethSum += magnitude(r.paeth, m_channelMask);
    }
    // Sub starts as best and only a strictly smaller sum replaces it, so ties keep the earlier
    // filter in the order Sub, Up, Average, Paeth.
    FilterType best = FilterType::sub;
    std::size_t bestSum = subSum;
    const std::uint32_t* bestRow = sub;
    for (const auto& [type, sum, row] : { std::tuple { FilterType::up, upSum, up },
             { FilterType::average, averageSum, average }, { FilterType::paeth, paethSum, paeth } }) {
        if (sum < bestSum) {
            best = type;
            bestSum = sum;
            bestRow = row;
        }
    }
    line[0] = std::uint8_t(best);
    pack(bestRow, line + 1);
    return subZeros;
}

// Residuals keep the pixels' 0xAARRGGBB byte layout, so they are reordered to PNG's R, G, B and,
// for four channels, A; with three channels alpha is dropped.
void PngRowFilter::pack(const std::uint32_t* words, std::uint8_t* out) const
{
    const int width = m_image.width();
    int x = 0;
    if (m_channels == 3) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        // Four bytes at a time, the fourth overwritten by the next pixel; the last pixel
        // byte by byte, so nothing is written past the row.
        for (; x + 1 < width; ++x) {
            // E.g. 0xAARRGGBB swapped is 0xBBGGRRAA, shifted to 0x00BBGGRR, which little-endian
            // memory holds as R, G, B, 0.
            const std::uint32_t rgb = __builtin_bswap32(words[x]) >> 8;
            std::memcpy(out + 3 * x, &rgb, 4);
        }
#endif
        for (; x < width; ++x) {
            out[3 * x] = byteOf(words[x], 2);
            out[3 * x + 1] = byteOf(words[x], 1);
            out[3 * x + 2] = byteOf(words[x], 0);
        }
    } else {
        for (; x < width; ++x) {
            const std::uint32_t w = words[x];
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
            // Swaps the red and blue bytes: 0xAARRGGBB becomes 0xAABBGGRR, stored little-endian as
            // R, G, B, A.
            const std::uint32_t rgba = (w & 0xFF00FF00u) | ((w >> 16) & 0xFFu) | ((w & 0xFFu) << 16);
            std::memcpy(out + 4 * x, &rgba, 4);
#else
            out[4 * x] = byteOf(w, 2);
            out[4 * x + 1] = byteOf(w, 1);
            out[4 * x + 2] = byteOf(w, 0);
            out[4 * x + 3] = byteOf(w, 3);
#endif
        }
    }
}
