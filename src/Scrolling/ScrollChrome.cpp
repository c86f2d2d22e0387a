/*
 * Finds the rows that stay fixed at the top and bottom of neighbouring scroll frames, stitches the
 * frames between them, and compares frames and overlaps while forgiving one narrow strip of
 * columns and a few stray pixels. find measures the chrome over all frames, and middle gives views
 * of what lies between without copying. stitch hands those views to ImageStitcher with
 * exactOverlapFirst and sameFrame as its overlap search and equality test, then puts the first
 * frame's top rows and the last frame's bottom rows back. contentOffset runs the same overlap
 * search on a single pair.
 */
#include "Scrolling/ScrollChrome.h"

#include "Scrolling/ImageStitcher.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

bool sameGeometry(const QImage& a, const QImage& b)
{
    // Row comparisons below read width * 4 bytes per row, so only non-null 32-bit images of equal
    // size and format qualify.
    return a.size() == b.size() && a.format() == b.format() && a.depth() == 32 && !a.isNull();
}

bool sameRow(const QImage& a, const QImage& b, int y)
{
    return std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 4) == 0;
}

// Copies rows [from, from + count) of source to row `to` of target, in target's format.
void copyRows(const QImage& source, int from, int count, QImage& target, int to)
{
    if (count <= 0)
        return;
    // middle with top = from and bottom = the rows after the band yields a view of exactly those
    // rows; converting only when formats differ keeps the width * 4 byte copy per row valid for
    // target.
    QImage band = ScrollChrome::middle(source, { from, source.height() - from - count });
    if (band.format() != target.format())
        band = band.convertToFormat(target.format());
    for (int y = 0; y < count; ++y)
        std::memcpy(target.scanLine(to + y), band.constScanLine(y), size_t(target.width()) * 4);
}

qint64 strayAllowance(qint64 pixels)
{
    // A 1000 x 800 frame has 800000 pixels, so 800000 / 400 = 2000 may differ.
    return pixels / ScrollChrome::strayPixelShare;
}

// Pixels that differ between `rows` pairs of rows of `width` 32-bit pixels (rowPair(i) gives
// the i-th pair), leaving out the strip of columns where most differ. Counting stops, with a
// result above `limit`, as soon as the strip cannot bring it back under.
template <typename RowPair> qint64 differingOutsideStrip(int width, int rows, qint64 limit, RowPair rowPair)
{
    // A 1000-column width gives a 31-column strip, and the strip is never narrower than one
    // column. Leaving out the strip can lower the count by at most strip * rows, so a total above
    // limit plus that can never come back under limit.
    const int strip = std::max(1, width / ScrollChrome::stripShare);
    const qint64 giveUp = limit + qint64(strip) * rows;
    std::vector<int> columns;
    qint64 total = 0;
    for (int row = 0; row < rows; ++row) {
        const auto [a, b] = rowPair(row);
        // Equal rows are skipped whole, and the per-column counts are allocated only when a row
        // first differs.
        if (std::memcmp(a, b, size_t(width) * 4) == 0)
            continue;
        if (columns.empty())
            columns.assign(size_t(width), 0);
        const auto* p = reinterpret_cast<const quint32*>(a);
        const auto* q = reinterpret_cast<const quint32*>(b);
        for (int x = 0; x < width; ++x) {
            if (p[x] != q[x]) {
                ++columns[size_t(x)];
                ++total;
            }
        }
        if (total > giveUp)
            return total;
    }
    if (total == 0)
        return 0;
    // Slides a window of strip columns across the counts and subtracts the busiest window,
    // wherever it sits.
    qint64 inStrip = 0;
    for (int x = 0; x < strip; ++x)
        inStrip += columns[size_t(x)];
    qint64 worst = inStrip;
    for (int x = strip; x < width; ++x) {
        inStrip += columns[size_t(x)] - columns[size_t(x - strip)];
        worst = std::max(worst, inStrip);
    }
    return total - worst;
}

} // namespace

ScrollChrome ScrollChrome::find(const QList<QImage>& frames)
{
    std::optional<ScrollChrome> found;
    for (qsizetype i = 1; i < frames.size(); ++i) {
        const QImage& a = frames[i - 1];
        const QImage& b = frames[i];
        // Frames of different size or format give zero chrome.
        if (!sameGeometry(a, b))
            return {};
        // Scanning stops at a third of the height, so a 900-row frame has at most 300 chrome rows
        // per side. The smallest count over all pairs is kept, because a row is chrome only if it
        // stays still in every pair.
        const int limit = a.height() / largestShareDivisor;
        int top = 0;
        while (top < limit && sameRow(a, b, top))
            ++top;
        int bottom = 0;
        while (bottom < limit && sameRow(a, b, a.height() - 1 - bottom))
            ++bottom;
        // Two equal views (the end of the page) say nothing about what moves.
        if (top == limit && bottom == limit)
            continue;
        found = found ? ScrollChrome { std::min(found->top, top), std::min(found->bottom, bottom) }
                      : ScrollChrome { top, bottom };
    }
    // Fewer than two frames, or only pairs that match through both thirds, leave zero chrome.
    return found.value_or(ScrollChrome {});
}

QImage ScrollChrome::middle(const QImage& frame, ScrollChrome chrome)
{
    const int height = frame.height() - chrome.top - chrome.bottom;
    // Zero chrome returns the frame itself; chrome covering the whole height gives a null image.
    if (chrome.top == 0 && chrome.bottom == 0)
        return frame;
    if (height <= 0)
        return {};
    // A read-only view: the constructor taking const bits never writes to or copies them.
    return QImage(frame.constScanLine(chrome.top), frame.width(), height, frame.bytesPerLine(), frame.format());
}

std::optional<QImage> ScrollChrome::stitch(const QList<QImage>& frames)
{
    const ScrollChrome chrome = find(frames);
    if (chrome.top == 0 && chrome.bottom == 0)
        return ImageStitcher::stitch(frames, &exactOverlapFirst, &sameFrame);
    QList<QImage> middles;
    middles.reserve(frames.size());
    for (const QImage& frame : frames)
        middles.append(middle(frame, chrome));
    const std::optional<QImage> stitched = ImageStitcher::stitch(middles, &exactOverlapFirst, &sameFrame);
    if (!stitched)
        return std::nullopt;
    // With 900-row frames and chrome of 60 top and 40 bottom rows, the middles are 800 rows; a
    // 2000-row stitched middle becomes a 2100-row result.
    QImage result(stitched->width(), chrome.top + stitched->height() + chrome.bottom, stitched->format());
    if (result.isNull())
        return std::nullopt;
    copyRows(frames.front(), 0, chrome.top, result, 0);
    for (int y = 0; y < stitched->height(); ++y)
        std::memcpy(result.scanLine(chrome.top + y), stitched->constScanLine(y), size_t(result.width()) * 4);
    const QImage& last = frames.back();
    copyRows(last, last.height() - chrome.bottom, chrome.bottom, result, chrome.top + stitched->height());
    return result;
}

bool ScrollChrome::sameFrame(const QImage& kept, const QImage& candidate)
{
    // Other sizes, formats or depths go to the stitcher's strict equality, because the strip count
    // reads 32-bit rows.
    if (kept.size() != candidate.size() || kept.format() != candidate.format() || kept.depth() != 32)
        return ImageStitcher::framesEqual(kept, candidate);
    const qint64 allowed = strayAllowance(qint64(kept.width()) * kept.height());
    return differingOutsideStrip(kept.width(), kept.height(), allowed, [&](int y) {
        return std::pair { kept.constScanLine(y), candidate.constScanLine(y) };
    }) <= allowed;
}

int ScrollChrome::exactOverlapFirst(const PixelBuffer& previous, const PixelBuffer& next)
{
    const int width = previous.width();
    // The search runs from the largest overlap down, so the first exact match found is the largest
    // one.
    const int largest = std::min(previous.height(), next.height()) - ImageStitcher::overlapMargin;
    const bool sameLayout = previous.channels().red == next.channels().red
        && previous.channels().green == next.channels().green && previous.channels().blue == next.channels().blue;
    if (width == next.width() && sameLayout) {
        const size_t bytes = size_t(width) * 4;
        const auto rowsEqual = [&](int overlap, int row) {
            return std::memcmp(previous.row(previous.height() - overlap + row), next.row(row), bytes) == 0;
        };
        for (int overlap = largest; overlap >= ImageStitcher::smallestOverlap; --overlap) {
            // The first, last and middle rows are checked before the full scan, which discards
            // most candidates cheaply.
            if (!rowsEqual(overlap, 0) || !rowsEqual(overlap, overlap - 1) || !rowsEqual(overlap, overlap / 2))
                continue;
            bool equal = true;
            for (int row = 1; row < overlap - 1 && equal; ++row)
                equal = rowsEqual(overlap, row);
            if (equal)
                return overlap;
        }
        int best = 0;
        qint64 fewest = 0;
        for (int overlap = largest; overlap >= ImageStitcher::smallestOverlap; --overlap) {
            const qint64 allowed = strayAllowance(qint64(overlap) * width);
            // Once a candidate is found, the limit drops to one below its count, so a smaller
            // overlap wins only with strictly fewer differing pixels. Ties keep the larger
            // overlap, and a count of zero ends the search.
            const qint64 limit = best > 0 ? std::min(allowed, fewest - 1) : allowed;
            const qint64 differing = differingOutsideStrip(width, overlap, limit, [&](int row) {
                return std::pair { previous.row(previous.height() - overlap + row), next.row(row) };
            });
            if (differing <= limit) {
                best = overlap;
                fewest = differing;
                if (fewest == 0)
                    break;
            }
        }
        if (best > 0)
            return best;
    }
    // Different widths or channel orders, or no overlap within tolerance, fall back to the
    // stitcher's own search.
    return ImageStitcher::bestOverlap(previous, next);
}

std::optional<int> ScrollChrome::contentOffset(const QImage& previous, const QImage& next)
{
    if (previous.size() != next.size())
        return std::nullopt;
    const ScrollChrome chrome = find({ previous, next });
    const std::optional<PixelBuffer> a = ImageStitcher::rgbaBuffer(middle(previous, chrome));
    const std::optional<PixelBuffer> b = ImageStitcher::rgbaBuffer(middle(next, chrome));
    if (!a || !b)
        return std::nullopt;
    const int overlap = exactOverlapFirst(*a, *b);
    if (overlap <= 0)
        return std::nullopt;
    // The movement is the rows of the middle that the two views do not share: an 800-row middle
    // overlapping by 650 rows means the content moved 150 rows.
    return a->height() - overlap;
}
