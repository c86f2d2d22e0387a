#include "Editor/ImagePyramid.h"

#include "base/BandSplitter.h"
#include "base/LargeImage.h"

#include <QThread>

#include <algorithm>
#include <vector>

namespace {

// Halving runs in bands of rows on up to this many threads, each at least this many rows high.
constexpr int maximumBands = 4;
constexpr int minimumBandRows = 64;

// Formats the painter blends without converting first.
QImage drawable(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return image;
    default:
        return image.convertToFormat(
            image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    }
}

// The rounded mean of four pixels, two channels at a time in 16-bit lanes (4 × 255 fits).
inline quint32 mean(quint32 a, quint32 b, quint32 c, quint32 d)
{
    constexpr quint32 lanes = 0x00FF00FF;
    constexpr quint32 half = 0x00020002;
    const quint32 low = (((a & lanes) + (b & lanes) + (c & lanes) + (d & lanes) + half) >> 2) & lanes;
    const quint32 high
        = ((((a >> 8) & lanes) + ((b >> 8) & lanes) + ((c >> 8) & lanes) + ((d >> 8) & lanes) + half) >> 2) & lanes;
    return low | (high << 8);
}

// Each pixel the mean of the 2 × 2 it covers: what an area-averaging scale to half gives, at a
// fraction of its cost. Premultiplied pixels average correctly as they are.
QImage halvedExactly(const QImage& image)
{
    const int width = image.width() / 2, height = image.height() / 2;
    QImage half = LargeImage::uninitialized(QSize(width, height), image.format());
    if (half.isNull())
        return half;
    // The bits are taken once here: scanLine() on a writable image counts a detach, which the
    // threads must not do at the same time.
    const uchar* source = image.constBits();
    uchar* target = half.bits();
    const qsizetype sourceLine = image.bytesPerLine(), targetLine = half.bytesPerLine();
    const auto halveRows = [=](int first, int last) {
        for (int y = first; y < last; ++y) {
            const auto* top = reinterpret_cast<const quint32*>(source + 2 * y * sourceLine);
            const auto* bottom = reinterpret_cast<const quint32*>(source + (2 * y + 1) * sourceLine);
            auto* out = reinterpret_cast<quint32*>(target + y * targetLine);
            for (int x = 0; x < width; ++x)
                out[x] = mean(top[2 * x], top[2 * x + 1], bottom[2 * x], bottom[2 * x + 1]);
        }
    };
    const int bands = std::clamp(std::min(QThread::idealThreadCount(), height / minimumBandRows), 1, maximumBands);
    BandSplitter::run(bands, bands, [&](int band, int) {
        halveRows(BandSplitter::firstRow(height, band, bands), BandSplitter::firstRow(height, band + 1, bands));
    });
    return half;
}

QImage halved(const QImage& image)
{
    if (image.width() % 2 == 0 && image.height() % 2 == 0)
        return halvedExactly(image);
    return image.scaled(std::max(1, image.width() / 2), std::max(1, image.height() / 2), Qt::IgnoreAspectRatio,
        Qt::SmoothTransformation);
}

} // namespace

ImagePyramid::ImagePyramid(const QImage& image)
{
    m_levels.append(drawable(image));
}

const QImage& ImagePyramid::levelFor(double scale)
{
    qsizetype level = 0;
    // Level k has 1 / 2^k of the original's pixels per side.
    for (double levelScale = 0.5; scale <= levelScale; levelScale /= 2) {
        const QImage& previous = m_levels.at(level);
        if (previous.width() < 2 || previous.height() < 2)
            break;
        ++level;
        if (level == m_levels.size()) {
            QImage half = halved(previous);
            if (half.isNull())
                return m_levels.at(level - 1);
            m_levels.append(drawable(half));
        }
    }
    return m_levels.at(level);
}

QSize ImagePyramid::levelSizeFor(double scale) const
{
    QSize size = m_levels.first().size();
    for (double levelScale = 0.5; scale <= levelScale; levelScale /= 2) {
        if (size.width() < 2 || size.height() < 2)
            break;
        size = QSize(size.width() / 2, size.height() / 2);
    }
    return size;
}
