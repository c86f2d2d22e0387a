#include "Editor/Pixelation.h"

#include "platform/LargeImage.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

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
        std::vector<std::uint64_t> sums(columnCount * 4);
        std::vector<std::uint32_t> averages(columnCount);
        for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
            std::fill(sums.begin(), sums.end(), 0);
            for (int y = rows[r]; y < rows[r + 1]; ++y) {
                const auto* in = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
                for (std::size_t c = 0; c < columnCount; ++c) {
                    std::uint64_t* sum = sums.data() + 4 * c;
                    for (int x = columns[c]; x < columns[c + 1]; ++x) {
                        const std::uint32_t p = opaqueSource ? (in[x] | 0xFF000000u) : in[x];
                        sum[0] += p & 0xFF;
                        sum[1] += (p >> 8) & 0xFF;
                        sum[2] += (p >> 16) & 0xFF;
                        sum[3] += p >> 24;
                    }
                }
            }
            const std::uint64_t rowCount = std::uint64_t(rows[r + 1] - rows[r]);
            for (std::size_t c = 0; c < columnCount; ++c) {
                const std::uint64_t n = rowCount * std::uint64_t(columns[c + 1] - columns[c]);
                const std::uint64_t* sum = sums.data() + 4 * c;
                std::uint32_t pixel = 0;
                for (int channel = 0; channel < 4; ++channel)
                    pixel |= std::uint32_t((sum[channel] + n / 2) / n) << (8 * channel);
                averages[c] = pixel;
            }
            for (int y = rows[r]; y < rows[r + 1]; ++y) {
                auto* out = reinterpret_cast<std::uint32_t*>(result.scanLine(y));
                for (std::size_t c = 0; c < columnCount; ++c)
                    std::fill(out + columns[c], out + columns[c + 1], averages[c]);
            }
        }
        return result;
    } catch (const std::bad_alloc&) {
        return QImage();
    }
}
