/*
 * Pans a picture in place and lists what the pan uncovers, so only those strips need redrawing
 * once shift has cleared them.
 */
#include "Editor/ImageShift.h"

#include <QList>
#include <QRect>

#include <algorithm>
#include <cstdlib>
#include <cstring>

void ImageShift::shift(QImage& image, const QPoint& shift)
{
    const int width = image.width(), height = image.height();
    if (image.isNull())
        return;
    uchar* bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    const int bytesPerPixel = image.depth() / 8;
    const int kept = width - std::abs(shift.x());
    // A shift as large as the image keeps nothing, so the whole image is cleared. For example, a
    // width of 100 with shift.x -100 gives kept 0.
    if (kept <= 0 || std::abs(shift.y()) >= height) {
        image.fill(0);
        return;
    }
    // With shift.x 5, each row is read from column 0, written from column 5, and its first five
    // columns are zeroed. With shift.x -5, it is read from column 5 and its last five columns are
    // zeroed.
    const int fromX = std::max(0, -shift.x()), toX = std::max(0, shift.x());
    const size_t keptBytes = size_t(kept) * size_t(bytesPerPixel);
    const size_t clearedBytes = size_t(width - kept) * size_t(bytesPerPixel);
    const auto moveRow = [&](int y) {
        uchar* row = bits + y * bytesPerLine;
        // memmove, because with shift.y 0 the source and target are the same row.
        std::memmove(
            row + toX * bytesPerPixel, bits + (y - shift.y()) * bytesPerLine + fromX * bytesPerPixel, keptBytes);
        std::memset(toX > 0 ? row : row + keptBytes, 0, clearedBytes);
    };
    // Rows move within the one buffer: downwards from the bottom, upwards from the top.
    if (shift.y() > 0) {
        // Walking from the bottom reads each source row before it is overwritten.
        for (int y = height - 1; y >= shift.y(); --y)
            moveRow(y);
        for (int y = 0; y < shift.y(); ++y)
            std::memset(bits + y * bytesPerLine, 0, size_t(bytesPerLine));
    } else {
        for (int y = 0; y < height + shift.y(); ++y)
            moveRow(y);
        for (int y = height + shift.y(); y < height; ++y)
            std::memset(bits + y * bytesPerLine, 0, size_t(bytesPerLine));
    }
}

QList<QRect> ImageShift::uncovered(const QRect& all, const QPoint& shift)
{
    const QRect kept = all.translated(shift).intersected(all);
    if (kept.isEmpty())
        return { all };
    // The side strips span the full height; the top and bottom strips span only the kept columns,
    // so no pixel is listed twice. For example, with all at 100×100 and shift (10, -5), this gives
    // columns 0–9 full height, then rows 95–99 over columns 10–99.
    const QRect strips[] = {
        QRect(QPoint(all.left(), all.top()), QPoint(kept.left() - 1, all.bottom())),
        QRect(QPoint(kept.right() + 1, all.top()), QPoint(all.right(), all.bottom())),
        QRect(QPoint(kept.left(), all.top()), QPoint(kept.right(), kept.top() - 1)),
        QRect(QPoint(kept.left(), kept.bottom() + 1), QPoint(kept.right(), all.bottom())),
    };
    QList<QRect> result;
    for (const QRect& strip : strips) {
        if (!strip.isEmpty())
            result.append(strip);
    }
    return result;
}
