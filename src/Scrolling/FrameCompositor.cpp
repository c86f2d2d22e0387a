#include "Scrolling/FrameCompositor.h"

#include "base/BandSplitter.h"
#include "base/LargeImage.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

// Below this many bytes per band a thread costs more than it saves.
constexpr qint64 bytesPerBand = qint64(8) << 20;

struct Canvas {
    uchar* bits;
    qsizetype bytesPerLine;
    int width;
    QImage::Format format;
};

// Frames already in the canvas's 32-bit layout are copied row by row; anything else
// (other formats, widths or colour spaces) goes through QPainter.
bool copiesDirectly(const QImage& frame, const Canvas& canvas)
{
    if (frame.width() != canvas.width || FrameCompositor::needsColourMatching(frame))
        return false;
    return frame.format() == QImage::Format_RGB32
        || (frame.format() == QImage::Format_ARGB32_Premultiplied
            && canvas.format == QImage::Format_ARGB32_Premultiplied);
}

void copyRows(const FrameCompositor::Slice& slice, int sourceRow, int canvasRow, int count, const Canvas& canvas)
{
    const qsizetype rowBytes = qsizetype(canvas.width) * 4;
    // RGB32 promises an alpha byte of 0xff but screen grabs often leave it 0: the result
    // keeps the promise, at the cost of nothing over a plain copy.
    const bool forceOpaque = slice.frame.format() == QImage::Format_RGB32;
    for (int i = 0; i < count; ++i) {
        const uchar* source = slice.frame.constScanLine(sourceRow + i);
        uchar* target = canvas.bits + qsizetype(canvasRow + i) * canvas.bytesPerLine;
        if (!forceOpaque) {
            std::memcpy(target, source, rowBytes);
            continue;
        }
        const auto* from = reinterpret_cast<const quint32*>(source);
        auto* to = reinterpret_cast<quint32*>(target);
        for (int x = 0; x < canvas.width; ++x)
            to[x] = from[x] | 0xff000000u;
    }
}

void paintRows(const FrameCompositor::Slice& slice, int sourceRow, int canvasRow, int count, const Canvas& canvas)
{
    QImage source = slice.frame;
    if (FrameCompositor::needsColourMatching(source)) {
        source = source.copy(0, sourceRow, source.width(), count).convertedToColorSpace(QColorSpace::SRgb);
        sourceRow = 0;
    }
    // A painter of its own over just these canvas rows, so bands can be painted at once.
    QImage rows(canvas.bits + qsizetype(canvasRow) * canvas.bytesPerLine, canvas.width, count, canvas.bytesPerLine,
        canvas.format);
    QPainter painter(&rows);
    // Later frames replace the rows they cover; nothing blends with what lies beneath.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRect(0, 0, canvas.width, count), source, QRect(0, sourceRow, source.width(), count));
}

void drawBand(const std::vector<FrameCompositor::Slice>& slices, int top, int bottom, const Canvas& canvas)
{
    for (const FrameCompositor::Slice& slice : slices) {
        const int from = std::max(top, slice.canvasTop);
        const int to = std::min(bottom, slice.canvasTop + slice.rows);
        if (from >= to)
            continue;
        if (copiesDirectly(slice.frame, canvas))
            copyRows(slice, from - slice.canvasTop, from, to - from, canvas);
        else
            paintRows(slice, from - slice.canvasTop, from, to - from, canvas);
    }
}

int workerCount()
{
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
}

} // namespace

bool FrameCompositor::needsColourMatching(const QImage& image)
{
    const QColorSpace space = image.colorSpace();
    return space.isValid() && space != QColorSpace(QColorSpace::SRgb);
}

std::optional<QImage> FrameCompositor::compose(const std::vector<Slice>& slices, int width, int height)
{
    const bool opaque
        = std::none_of(slices.begin(), slices.end(), [](const Slice& s) { return s.frame.hasAlphaChannel(); });
    QImage image
        = LargeImage::uninitialized(width, height, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    const Canvas canvas { image.bits(), image.bytesPerLine(), width, image.format() };

    // Fresh memory is slow to fault in one page at a time; bands of rows on several threads
    // fault and fill it together. Each band writes only its own rows.
    const qint64 bytes = qint64(image.bytesPerLine()) * height;
    const int bands = int(std::clamp<qint64>(bytes / bytesPerBand, 1, std::min(workerCount(), height)));
    BandSplitter::run(bands, workerCount(), [&](int band, int) {
        drawBand(slices, BandSplitter::firstRow(height, band, bands), BandSplitter::firstRow(height, band + 1, bands),
            canvas);
    });
    return image;
}
