#include "Editor/Pixelation.h"

#include "platform/LargeImage.h"

#include <QPainter>
#include <QString>
#include <QStringList>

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
    // Sixteen channels at a time, held in 16-bit lanes while 255 rows cannot overflow them, over
    // strips of 256 channels: each row is then read in runs of a kilobyte, which the processor
    // fetches ahead far better than sixteen bytes from each row in turn.
    if (rows.size() <= 257) {
        constexpr std::size_t strip = 256;
        const __m128i zero = _mm_setzero_si128();
        const __m128i fill = _mm_set1_epi32(int(alphaFill));
        __m128i lo[strip / 16], hi[strip / 16];
        for (; i + 16 <= channels; i += strip) {
            const std::size_t vectors = std::min(strip, channels - i) / 16;
            std::fill_n(lo, vectors, zero);
            std::fill_n(hi, vectors, zero);
            for (const std::uint8_t* row : rows) {
                const auto* in = reinterpret_cast<const __m128i*>(row + i);
                for (std::size_t v = 0; v < vectors; ++v) {
                    const __m128i bytes = _mm_or_si128(_mm_loadu_si128(in + v), fill);
                    lo[v] = _mm_add_epi16(lo[v], _mm_unpacklo_epi8(bytes, zero));
                    hi[v] = _mm_add_epi16(hi[v], _mm_unpackhi_epi8(bytes, zero));
                }
            }
            for (std::size_t v = 0; v < vectors; ++v) {
                auto* out = reinterpret_cast<__m128i*>(sums + i + 16 * v);
                _mm_storeu_si128(out, _mm_unpacklo_epi16(lo[v], zero));
                _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(lo[v], zero));
                _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(hi[v], zero));
                _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(hi[v], zero));
            }
            if (vectors < strip / 16) {
                i += 16 * vectors;
                break;
            }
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

const QString sizeKey = QStringLiteral("PixelatedSize");
const QString blockKey = QStringLiteral("PixelBlock");

// Pictures smaller than this are widened whole: finding the part a painter reaches is not worth it.
constexpr qsizetype wholePictureBytes = qsizetype(2) << 20;

// Writes the full-size pixels of `area` into `picture`, which has the size `blocks` stands for.
void widen(const QImage& blocks, int blockSize, const QRect& area, QImage& picture)
{
    const int w = picture.width(), h = picture.height();
    const std::vector<int> columns = blockEdges(w, blockSize, false);
    const std::vector<int> rows = blockEdges(h, blockSize, true);
    const int x0 = area.left(), x1 = area.left() + area.width();
    std::vector<std::uint32_t> line(std::size_t(std::max(x1 - x0, 0)));
    for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
        const int top = std::max(rows[r], area.top()), bottom = std::min(rows[r + 1], area.top() + area.height());
        if (top >= bottom)
            continue;
        const auto* colours = reinterpret_cast<const std::uint32_t*>(blocks.constScanLine(int(r)));
        for (std::size_t c = 0; c + 1 < columns.size(); ++c) {
            const int left = std::max(columns[c], x0), right = std::min(columns[c + 1], x1);
            if (left < right)
                std::fill(line.begin() + (left - x0), line.begin() + (right - x0), colours[c]);
        }
        for (int y = top; y < bottom; ++y)
            std::memcpy(picture.scanLine(y) + std::size_t(x0) * 4, line.data(), line.size() * 4);
    }
}

int blockSizeOf(const QImage& blocks, QSize size)
{
    bool ok = false;
    const int blockSize = blocks.text(blockKey).toInt(&ok);
    if (!ok || blockSize < 1)
        return 0;
    // The tags must describe this image, or widening would read past its pixels.
    const auto count = [blockSize](int n) { return std::max(n / blockSize, 1); };
    if (count(size.width()) != blocks.width() || count(size.height()) != blocks.height())
        return 0;
    return blockSize;
}

// The picture's pixels the painter can reach when it draws the picture into `target`, with a
// margin for the rounding of the painter's sampling; the whole picture when that is unclear.
QRect reachablePixels(const QPainter& painter, const QRectF& target, QSize size)
{
    const QRect whole(QPoint(0, 0), size);
    if (!(target.width() > 0 && target.height() > 0) || !painter.device())
        return whole;
    bool invertible = false;
    const QTransform fromDevice = painter.deviceTransform().inverted(&invertible);
    if (!invertible)
        return whole;
    // Generous on purpose: whether the device measures itself in pixels or in device-independent
    // units, this covers every pixel it has.
    const QPaintDevice& device = *painter.device();
    const double ratio = std::max(device.devicePixelRatio(), 1.0);
    QRectF reach = fromDevice.mapRect(QRectF(0, 0, device.width() * ratio, device.height() * ratio));
    if (painter.hasClipping())
        reach = reach.intersected(painter.clipBoundingRect());
    const QTransform toTarget(
        target.width() / size.width(), 0, 0, target.height() / size.height(), target.x(), target.y());
    const QRectF pixels = toTarget.inverted().mapRect(reach);
    if (!std::isfinite(pixels.left()) || !std::isfinite(pixels.right()) || !std::isfinite(pixels.top())
        || !std::isfinite(pixels.bottom()))
        return whole;
    const double left = std::clamp(std::floor(pixels.left()) - 2, -1.0, double(size.width()));
    const double top = std::clamp(std::floor(pixels.top()) - 2, -1.0, double(size.height()));
    const double right = std::clamp(std::ceil(pixels.right()) + 2, -1.0, double(size.width()));
    const double bottom = std::clamp(std::ceil(pixels.bottom()) + 2, -1.0, double(size.height()));
    return QRect(QPoint(int(left), int(top)), QPoint(int(right), int(bottom))).intersected(whole);
}

} // namespace

QImage Pixelation::blocks(const QImage& source, int blockSize)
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

        QImage result(int(columnCount), int(rows.size() - 1), QImage::Format_ARGB32_Premultiplied);
        if (result.isNull())
            return QImage();
        // Per block row: the column sums of its rows (four channels each), then each block's total
        // from its columns.
        std::vector<std::uint32_t> columnSums(static_cast<std::size_t>(w) * 4);
        std::vector<const std::uint8_t*> sourceRows;
        const std::uint32_t alphaFill = opaqueSource ? 0xFF000000u : 0;
        for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
            sourceRows.clear();
            for (int y = rows[r]; y < rows[r + 1]; ++y)
                sourceRows.push_back(image.constScanLine(y));
            sumColumns(sourceRows, w, alphaFill, columnSums.data());
            const std::uint64_t rowCount = sourceRows.size();
            auto* blockRow = reinterpret_cast<std::uint32_t*>(result.scanLine(int(r)));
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
                std::memcpy(blockRow + c, average, 4);
            }
        }
        result.setText(sizeKey, QStringLiteral("%1x%2").arg(w).arg(h));
        result.setText(blockKey, QString::number(blockSize));
        return result;
    } catch (const std::bad_alloc&) {
        return QImage();
    }
}

QSize Pixelation::pictureSize(const QImage& blocks)
{
    const QStringList parts = blocks.text(sizeKey).split(u'x');
    if (blocks.format() != QImage::Format_ARGB32_Premultiplied || parts.size() != 2)
        return {};
    bool wOk = false, hOk = false;
    const QSize size(parts[0].toInt(&wOk), parts[1].toInt(&hOk));
    if (!wOk || !hOk || size.isEmpty())
        return {};
    return size;
}

QImage Pixelation::expanded(const QImage& blocks)
{
    const QSize size = pictureSize(blocks);
    const int blockSize = size.isValid() ? blockSizeOf(blocks, size) : 0;
    if (blockSize < 1)
        return QImage();
    try {
        QImage picture = LargeImage::uninitialized(size.width(), size.height(), QImage::Format_ARGB32_Premultiplied);
        if (picture.isNull())
            return QImage();
        widen(blocks, blockSize, picture.rect(), picture);
        return picture;
    } catch (const std::bad_alloc&) {
        return QImage();
    }
}

QImage Pixelation::apply(const QImage& source, int blockSize)
{
    return expanded(blocks(source, blockSize));
}

void Pixelation::draw(QPainter& painter, const QRectF& target, const QImage& image)
{
    const QSize size = pictureSize(image);
    const int blockSize = size.isValid() ? blockSizeOf(image, size) : 0;
    if (blockSize < 1) {
        painter.drawImage(target, image, QRectF(image.rect()));
        return;
    }
    try {
        const QRect whole(QPoint(0, 0), size);
        const QRect reach = qsizetype(size.width()) * size.height() * 4 < wholePictureBytes
            ? whole
            : reachablePixels(painter, target, size);
        if (reach.isEmpty())
            return;
        // A large picture lives in fresh mappings, which read as zeros until written: the pixels
        // out of reach cost nothing and are never sampled.
        QImage picture = LargeImage::uninitialized(size.width(), size.height(), QImage::Format_ARGB32_Premultiplied);
        if (picture.isNull())
            return;
        widen(image, blockSize, reach, picture);
        painter.drawImage(target, picture, QRectF(whole));
    } catch (const std::bad_alloc&) {
    }
}
