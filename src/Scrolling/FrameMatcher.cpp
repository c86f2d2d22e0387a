#include "Scrolling/FrameMatcher.h"

#include "Scrolling/FrameCompositor.h"
#include "Scrolling/ImageStitcher.h"

#include <QColorSpace>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

bool sameGeometry(const QImage& a, const QImage& b)
{
    return a.size() == b.size() && a.format() == b.format() && a.depth() == 32 && !a.isNull();
}

// Equal but for the strip of columns a moving scroll bar thumb takes: the rows of a fixed bar
// beside such a scroll bar stay fixed.
bool sameRow(const QImage& a, const QImage& b, int y)
{
    const auto* p = reinterpret_cast<const quint32*>(a.constScanLine(y));
    const auto* q = reinterpret_cast<const quint32*>(b.constScanLine(y));
    const int width = a.width();
    int first = 0;
    while (first < width && p[first] == q[first])
        ++first;
    if (first == width)
        return true;
    int last = width - 1;
    while (p[last] == q[last])
        --last;
    return last - first < std::max(1, width / FrameMatcher::stripShare);
}

qint64 strayAllowance(qint64 pixels)
{
    return pixels / FrameMatcher::strayPixelShare;
}

// Pixels that differ between `rows` pairs of rows of `width` 32-bit pixels (rowPair(i) gives
// the i-th pair), leaving out the strip of columns where most differ. Counting stops, with a
// result above `limit`, as soon as the strip cannot bring it back under.
template <typename RowPair> qint64 differingOutsideStrip(int width, int rows, qint64 limit, RowPair rowPair)
{
    const int strip = std::max(1, width / FrameMatcher::stripShare);
    const qint64 giveUp = limit + qint64(strip) * rows;
    std::vector<int> columns;
    qint64 total = 0;
    for (int row = 0; row < rows; ++row) {
        const auto [a, b] = rowPair(row);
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

// Frames compared and drawn together share one 32-bit layout in sRGB.
QList<QImage> normalised(const QList<QImage>& frames)
{
    const bool alpha = std::any_of(frames.begin(), frames.end(), [](const QImage& f) { return f.hasAlphaChannel(); });
    const QImage::Format format = alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    QList<QImage> result;
    result.reserve(frames.size());
    for (QImage frame : frames) {
        if (FrameCompositor::needsColourMatching(frame))
            frame = frame.convertedToColorSpace(QColorSpace::SRgb);
        if (frame.format() != format)
            frame = frame.convertToFormat(format);
        result.append(frame);
    }
    return result;
}

bool sameColumn(const QImage& a, const QImage& b, int x, int from, int to)
{
    for (int y = from; y < to; ++y) {
        if (reinterpret_cast<const quint32*>(a.constScanLine(y))[x]
            != reinterpret_cast<const quint32*>(b.constScanLine(y))[x])
            return false;
    }
    return true;
}

// True when columns [from, to) of next show what previous showed `offset` rows further down
// over rows [top, end): they move with the content (a margin, a table's stripes that repeat
// with the step) rather than stay over it.
bool columnsMoveWithContent(const QImage& previous, const QImage& next, int from, int to, int offset, int top, int end)
{
    for (int y = top; y + offset < end; ++y) {
        const auto* a = reinterpret_cast<const quint32*>(previous.constScanLine(y + offset));
        const auto* b = reinterpret_cast<const quint32*>(next.constScanLine(y));
        if (!std::equal(a + from, a + to, b + from))
            return false;
    }
    return true;
}

// A read-only view of `rect` of a 32-bit frame, as the stitcher's buffer (valid while the
// frame lives).
std::optional<PixelBuffer> regionBuffer(const QImage& frame, const QRect& rect)
{
    if (rect.isEmpty())
        return std::nullopt;
    const QImage view(frame.constScanLine(rect.top()) + std::ptrdiff_t(rect.left()) * 4, rect.width(), rect.height(),
        frame.bytesPerLine(), frame.format());
    return ImageStitcher::rgbaBuffer(view);
}

// Rows [from, from + rows) of a 32-bit frame as an image of their own, reading its pixels.
QImage rowsOf(const QImage& frame, int from, int rows)
{
    return QImage(frame.constScanLine(from), frame.width(), rows, frame.bytesPerLine(), frame.format());
}

bool sameLayout(const PixelBuffer& a, const PixelBuffer& b)
{
    return a.width() == b.width() && a.channels().red == b.channels().red && a.channels().green == b.channels().green
        && a.channels().blue == b.channels().blue;
}

// The largest overlap up to `largest` whose rows are all exactly equal; else the one equal but
// for the strip and the fewest strays; else 0.
int exactOrNearlyExact(const PixelBuffer& previous, const PixelBuffer& next, int largest)
{
    const int width = previous.width();
    const size_t bytes = size_t(width) * 4;
    const auto rowsEqual = [&](int overlap, int row) {
        return std::memcmp(previous.row(previous.height() - overlap + row), next.row(row), bytes) == 0;
    };
    for (int overlap = largest; overlap >= ImageStitcher::smallestOverlap; --overlap) {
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
    return best;
}

// The overlap whose rows, each read at every other pixel, differ least on average,
// when that stays strictly below the stitcher's match threshold; 0 when none does. A candidate
// stops being summed as soon as it can no longer beat the best so far.
int closestOnAverage(const PixelBuffer& previous, const PixelBuffer& next, int largest)
{
    constexpr int pixelStep = 2;
    const int width = previous.width();
    const PixelBuffer::ChannelOffsets p = previous.channels();
    const PixelBuffer::ChannelOffsets n = next.channels();
    const qint64 pixelsPerRow = (width + pixelStep - 1) / pixelStep;
    int best = 0;
    // The best mean so far as levels per compared pixel (sum of three channels).
    std::int64_t bestLevels = 3 * ImageStitcher::matchThreshold;
    std::int64_t bestPixels = 1;
    for (int overlap = largest; overlap >= ImageStitcher::smallestOverlap; --overlap) {
        const qint64 pixels = pixelsPerRow * overlap;
        // Strictly lower than bestLevels / bestPixels per pixel.
        const auto beats = [&](std::int64_t levels) { return levels * bestPixels < bestLevels * pixels; };
        std::int64_t levels = 0;
        bool stillPossible = true;
        for (int row = 0; row < overlap && stillPossible; ++row) {
            const std::uint8_t* a = previous.row(previous.height() - overlap + row);
            const std::uint8_t* b = next.row(row);
            for (int x = 0; x < width; x += pixelStep) {
                const std::uint8_t* pa = a + x * 4;
                const std::uint8_t* pb = b + x * 4;
                levels += std::abs(pa[p.red] - pb[n.red]) + std::abs(pa[p.green] - pb[n.green])
                    + std::abs(pa[p.blue] - pb[n.blue]);
            }
            stillPossible = beats(levels);
        }
        if (stillPossible) {
            best = overlap;
            bestLevels = levels;
            bestPixels = pixels;
        }
    }
    return best;
}

} // namespace

std::optional<FrameMatcher::PairMatch> FrameMatcher::matchPair(
    const QImage& previous, const QImage& next, FrameMatcher chrome)
{
    // A fixed column's shadow darkens the same columns of every frame and so still matches
    // when the content is aligned: only rows are left out beside fixed parts. Steps a good deal
    // longer than half the view leave too little between the row margins: the rows beside the
    // fixed parts are then compared too, rather than no overlap found. A precise match in
    // either wins over a match on average in either.
    QList<QRect> regions;
    for (const bool margins : { true, false }) {
        const QRect region = regionOf(previous.size(), chrome, margins);
        if (!regions.contains(region) && region.height() > ImageStitcher::smallestOverlap)
            regions.append(region);
    }
    for (const bool onAverage : { false, true }) {
        for (const QRect& region : regions) {
            const std::optional<PixelBuffer> a = regionBuffer(previous, region);
            const std::optional<PixelBuffer> b = regionBuffer(next, region);
            if (!a || !b || !sameLayout(*a, *b))
                return std::nullopt;
            const int height = region.height();
            const int overlap = onAverage ? closestOnAverage(*a, *b, height - 1) : exactOrNearlyExact(*a, *b, height);
            if (overlap > 0)
                return PairMatch { height - overlap, region.top(), region.top() + height };
        }
    }
    return std::nullopt;
}

FrameMatcher FrameMatcher::find(const QList<QImage>& frames)
{
    std::optional<FrameMatcher> found;
    for (qsizetype i = 1; i < frames.size(); ++i) {
        const QImage& a = frames[i - 1];
        const QImage& b = frames[i];
        if (!sameGeometry(a, b))
            return {};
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
        // Columns that stay in place beside the moving rows: a side bar, a gutter.
        const int columnLimit = a.width() / largestShareDivisor;
        const int from = top;
        const int to = a.height() - bottom;
        int left = 0;
        while (left < columnLimit && sameColumn(a, b, left, from, to))
            ++left;
        int right = 0;
        while (right < columnLimit && sameColumn(a, b, a.width() - 1 - right, from, to))
            ++right;
        const FrameMatcher pair { top, bottom, left, right };
        found = found ? FrameMatcher { std::min(found->top, top), std::min(found->bottom, bottom),
            std::min(found->left, left), std::min(found->right, right) }
                      : pair;
    }
    return found.value_or(FrameMatcher {});
}

QImage FrameMatcher::middle(const QImage& frame, FrameMatcher chrome)
{
    const int height = frame.height() - chrome.top - chrome.bottom;
    if (chrome.top == 0 && chrome.bottom == 0)
        return frame;
    if (height <= 0)
        return {};
    // A read-only view: the constructor taking const bits never writes to or copies them.
    return QImage(frame.constScanLine(chrome.top), frame.width(), height, frame.bytesPerLine(), frame.format());
}

QRect FrameMatcher::regionOf(QSize size, FrameMatcher chrome, bool margins)
{
    const int moving = size.height() - chrome.top - chrome.bottom;
    const int margin = margins ? std::clamp(moving / blendMarginShare, 0, blendMargin) : 0;
    const QRect region(
        chrome.left, chrome.top + margin, size.width() - chrome.left - chrome.right, moving - 2 * margin);
    return region.width() > 0 && region.height() > 0 ? region : QRect();
}

std::optional<QImage> FrameMatcher::stitch(const QList<QImage>& frames)
{
    Stitched stitched = stitchKeepingPart(frames);
    if (!stitched.complete)
        return std::nullopt;
    return std::move(stitched.image);
}

FrameMatcher::Stitched FrameMatcher::stitchKeepingPart(const QList<QImage>& input)
{
    const QList<QImage> deduped = ImageStitcher::dedupeFrames(input, &sameFrame);
    if (deduped.isEmpty())
        return { std::nullopt, true };
    const QSize size = deduped.front().size();
    const bool sameSizes
        = std::all_of(deduped.begin(), deduped.end(), [&](const QImage& f) { return f.size() == size; });
    const QList<QImage> frames = sameSizes ? normalised(deduped) : QList<QImage> {};
    FrameMatcher chrome = sameSizes ? find(frames) : FrameMatcher {};
    // Frames of other sizes, or too small to compare, are laid out by the stitcher itself.
    if (frames.isEmpty() || size.isEmpty() || regionOf(size, chrome, false).height() <= ImageStitcher::smallestOverlap)
        return { ImageStitcher::stitch(deduped, &exactOverlapFirst, &sameFrame), true };

    // Where each frame's top lies in the result: the rows the content moved, added up. A frame
    // that would end below the cap is left out with all after it.
    const int height = size.height();
    std::vector<qint64> tops { 0 };
    // Each join lies in the middle of the rows both frames show of the moving content, so no
    // frame's edge, fixed rows or their shadow reach the result from any frame but the first
    // (above) and the last (below).
    std::vector<int> joins { 0 };
    std::vector<qsizetype> used { 0 };
    bool complete = true;
    for (qsizetype i = 1; i < frames.size() && height < ImageStitcher::heightCap; ++i) {
        const std::optional<PairMatch> match = matchPair(frames[used.back()], frames[i], chrome);
        if (!match) {
            complete = false;
            break;
        }
        // The same content with a scroll indicator faded in or out adds nothing.
        if (match->offset == 0)
            continue;
        const qint64 top = tops.back() + match->offset;
        if (top + height > ImageStitcher::heightCap)
            break;
        used.push_back(i);
        joins.push_back(int((top + match->top + tops.back() + match->end) / 2));
        tops.push_back(top);
    }
    const std::size_t count = tops.size();
    const int resultHeight = int(std::min<qint64>(tops.back() + height, ImageStitcher::heightCap));
    joins.push_back(resultHeight);
    std::vector<FrameCompositor::Slice> slices;
    for (std::size_t i = 0; i < count; ++i) {
        const int rows = joins[i + 1] - joins[i];
        if (rows > 0)
            slices.push_back({ rowsOf(frames[used[i]], int(joins[i] - tops[i]), rows), rows, joins[i] });
    }
    std::optional<QImage> image = FrameCompositor::compose(slices, size.width(), resultHeight);
    if (!image)
        return { std::nullopt, true };

    // Fixed columns are worn as the first frame shows them, and below it carry on as its last
    // moving row, as a side bar as tall as the window would. Columns that merely look the same
    // in every frame because they also move with the content are content, drawn as it is.
    if (count > 1) {
        const int moved = int(tops[1]);
        const int top = chrome.top;
        const int end = height - chrome.bottom;
        const QImage& second = frames[used[1]];
        if (chrome.left > 0 && columnsMoveWithContent(frames[0], second, 0, chrome.left, moved, top, end))
            chrome.left = 0;
        if (chrome.right > 0
            && columnsMoveWithContent(frames[0], second, size.width() - chrome.right, size.width(), moved, top, end))
            chrome.right = 0;
    }
    if ((chrome.left > 0 || chrome.right > 0) && count > 1) {
        const QImage& first = frames.front();
        const int lastMoving = height - chrome.bottom - 1;
        const quint32 opaque = image->format() == QImage::Format_RGB32 ? 0xff000000u : 0u;
        for (int y = joins[1]; y < resultHeight - chrome.bottom; ++y) {
            const auto* source = reinterpret_cast<const quint32*>(first.constScanLine(std::min(y, lastMoving)));
            auto* target = reinterpret_cast<quint32*>(image->scanLine(y));
            for (int x = 0; x < chrome.left; ++x)
                target[x] = source[x] | opaque;
            for (int x = size.width() - chrome.right; x < size.width(); ++x)
                target[x] = source[x] | opaque;
        }
    }
    return { std::move(image), complete };
}

bool FrameMatcher::sameFrame(const QImage& kept, const QImage& candidate)
{
    if (kept.size() != candidate.size() || kept.format() != candidate.format() || kept.depth() != 32)
        return ImageStitcher::framesEqual(kept, candidate);
    const qint64 allowed = strayAllowance(qint64(kept.width()) * kept.height());
    return differingOutsideStrip(kept.width(), kept.height(), allowed, [&](int y) {
        return std::pair { kept.constScanLine(y), candidate.constScanLine(y) };
    }) <= allowed;
}

int FrameMatcher::exactOverlapFirst(const PixelBuffer& previous, const PixelBuffer& next)
{
    if (sameLayout(previous, next)) {
        const int largest = std::min(previous.height(), next.height()) - ImageStitcher::overlapMargin;
        if (const int overlap = exactOrNearlyExact(previous, next, largest); overlap > 0)
            return overlap;
    }
    return ImageStitcher::bestOverlap(previous, next);
}

std::optional<FrameMatcher::Movement> FrameMatcher::movement(const QImage& previous, const QImage& next)
{
    if (previous.size() != next.size() || previous.isNull())
        return std::nullopt;
    const QList<QImage> frames = normalised({ previous, next });
    const FrameMatcher chrome = find(frames);
    const std::optional<PairMatch> match = matchPair(frames[0], frames[1], chrome);
    if (!match)
        return std::nullopt;
    return Movement { match->offset, previous.height() - chrome.top - chrome.bottom };
}

std::optional<int> FrameMatcher::contentOffset(const QImage& previous, const QImage& next)
{
    const std::optional<Movement> moved = movement(previous, next);
    if (!moved)
        return std::nullopt;
    return moved->offset;
}
