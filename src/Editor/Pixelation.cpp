#include "Editor/Pixelation.h"

#include "platform/LargeImage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The start of each block along one side of n pixels, plus n at the end. `fromEnd` counts the
// blocks from the far end of the side, so the remainder goes to the block at its start.
std::vector<int> blockEdges(int n, int blockSize, bool fromEnd)
{
    const int count = std::max(n / blockSize, 1);
    std::vector<int> edges(std::size_t(count) + 1);
    for (int i = 0; i <= count; ++i)
        edges[std::size_t(i)] = fromEnd ? n - (count - i) * blockSize : i * blockSize;
    edges.front() = 0;
    edges.back() = n;
    return edges;
}

// Adds up each channel of each column over the given rows (bytes in memory order; `alphaFill`
// is OR-ed into every pixel, making an opaque image's unused byte 255).
void sumColumns(const std::vector<const std::uint8_t*>& rows, int width, std::uint32_t alphaFill, std::uint32_t* sums)
{
    const std::size_t channels = std::size_t(width) * 4;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen channels at a time, held in 16-bit lanes while 255 rows cannot overflow them.
    if (rows.size() <= 257) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i fill = _mm_set1_epi32(int(alphaFill));
        for (; i + 16 <= channels; i += 16) {
            __m128i lo = zero, hi = zero;
            for (const std::uint8_t* row : rows) {
                const __m128i bytes = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)), fill);
                lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(bytes, zero));
                hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(bytes, zero));
            }
            auto* out = reinterpret_cast<__m128i*>(sums + i);
            _mm_storeu_si128(out, _mm_unpacklo_epi16(lo, zero));
            _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(lo, zero));
            _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(hi, zero));
            _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(hi, zero));
        }
    }
#endif
    std::uint8_t fillBytes[4];
    std::memcpy(fillBytes, &alphaFill, 4);
    for (; i < channels; ++i) {
        std::uint32_t sum = 0;
        for (const std::uint8_t* row : rows)
            sum += std::uint32_t(row[i] | fillBytes[i & 3]);
        sums[i] = sum;
    }
}

} // namespace

QImage Pixelation::apply(const QImage& source, int blockSize)
{
    if (source.width() <= 0 || source.height() <= 0 || blockSize < 1)
        return QImage();
    try {
        const bool opaqueSource = source.format() == QImage::Format_RGB32;
        const QImage image = opaqueSource || source.format() == QImage::Format_ARGB32_Premultiplied
            ? source
            : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const int w = image.width(), h = image.height();
        // Columns from the left; rows from the bottom, which in memory is the end of the image.
        const std::vector<int> columns = blockEdges(w, blockSize, false);
        const std::vector<int> rows = blockEdges(h, blockSize, true);
        const std::size_t columnCount = columns.size() - 1;

        QImage result = LargeImage::uninitialized(w, h, QImage::Format_ARGB32_Premultiplied);
        if (result.isNull())
            return QImage();
        // Per block row: the column sums of its rows (four channels each), then each block's total
        // from its columns, then one row of block colours copied to every row of the block row.
        std::vector<std::uint32_t> columnSums(static_cast<std::size_t>(w) * 4);
        std::vector<std::uint32_t> blockRow(static_cast<std::size_t>(w));
        std::vector<const std::uint8_t*> sourceRows;
        const std::uint32_t alphaFill = opaqueSource ? 0xFF000000u : 0;
        for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
            sourceRows.clear();
            for (int y = rows[r]; y < rows[r + 1]; ++y)
                sourceRows.push_back(image.constScanLine(y));
            sumColumns(sourceRows, w, alphaFill, columnSums.data());
            const std::uint64_t rowCount = sourceRows.size();
            for (std::size_t c = 0; c < columnCount; ++c) {
                const std::uint64_t n = rowCount * std::uint64_t(columns[c + 1] - columns[c]);
                std::uint64_t sum[4] = {};
                int x = columns[c];
#if defined(__SSE2__)
                if (n <= 0xFFFFFFFFu / 255) { // the block's sums fit 32 bits
                    __m128i total = _mm_setzero_si128();
                    for (; x < columns[c + 1]; ++x)
                        total = _mm_add_epi32(total,
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(columnSums.data() + 4 * std::size_t(x))));
                    std::uint32_t lanes[4];
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), total);
                    std::copy(lanes, lanes + 4, sum);
                }
#endif
                for (; x < columns[c + 1]; ++x)
                    for (int channel = 0; channel < 4; ++channel)
                        sum[channel] += columnSums[4 * std::size_t(x) + std::size_t(channel)];
                std::uint8_t average[4];
                for (int channel = 0; channel < 4; ++channel)
                    average[channel] = std::uint8_t((sum[channel] + n / 2) / n);
                std::uint32_t pixel;
                std::memcpy(&pixel, average, 4);
                std::fill(blockRow.begin() + columns[c], blockRow.begin() + columns[c + 1], pixel);
            }
            for (int y = rows[r]; y < rows[r + 1]; ++y)
                std::memcpy(result.scanLine(y), blockRow.data(), std::size_t(w) * 4);
        }
        return result;
    } catch (const std::bad_alloc&) {
        return QImage();
    }
}
