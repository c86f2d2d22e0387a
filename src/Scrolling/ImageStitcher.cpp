#include "Scrolling/ImageStitcher.h"

#include "Scrolling/FrameCompositor.h"

#include <QColorSpace>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Qt's 32-bit formats hold one 0xAARRGGBB word per pixel, so the byte order follows the
// machine's.
constexpr PixelBuffer::ChannelOffsets wordOrder = Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    ? PixelBuffer::ChannelOffsets { 2, 1, 0 }
    : PixelBuffer::ChannelOffsets { 1, 2, 3 };

// How far one candidate overlap is from a match, kept as whole numbers so that scores
// compare exactly: the mean of (|ΔR| + |ΔG| + |ΔB|) / 3 over the compared pixels is
// levels / (3 × pixels).
struct Score {
    std::int64_t levels = 0;
    std::int64_t pixels = 0;

    bool lowerThan(const Score& other) const { return levels * other.pixels < other.levels * pixels; }
};

// What a coarse candidate must stay strictly below to match.
constexpr Score matchBar { 3 * ImageStitcher::matchThreshold, 1 };

// ov rows of next's top laid over previous's bottom, compared at five sample rows (a
// repeated sample row counts twice) and every 8th pixel of each. Only a score lower than
// bar matters to the caller, so the sum stops as soon as it can no longer get there; a
// score cut short is still not lower than bar.
std::optional<Score> overlapScore(const PixelBuffer& previous, const PixelBuffer& next, int overlap, const Score& bar)
{
    const std::array<int, 5> samples { 0, overlap / 4, overlap / 2, 3 * overlap / 4, overlap - 1 };
    const auto used = [&](int sample) {
        const int previousRow = previous.height() - overlap + sample;
        return previousRow >= 0 && previousRow < previous.height() && sample < next.height();
    };
    const int width = std::min(previous.width(), next.width());
    const int pixelsPerRow = (width + ImageStitcher::scorePixelStep - 1) / ImageStitcher::scorePixelStep;
    Score score;
    for (const int sample : samples)
        score.pixels += used(sample) ? pixelsPerRow : 0;
    if (score.pixels == 0)
        return std::nullopt;

    const PixelBuffer::ChannelOffsets p = previous.channels();
    const PixelBuffer::ChannelOffsets n = next.channels();
    for (const int sample : samples) {
        if (!used(sample))
            continue;
        const std::uint8_t* a = previous.row(previous.height() - overlap + sample);
        const std::uint8_t* b = next.row(sample);
        std::int64_t levels = 0;
        for (int x = 0; x < width; x += ImageStitcher::scorePixelStep) {
            const std::uint8_t* pa = a + x * 4;
            const std::uint8_t* pb = b + x * 4;
            levels += std::abs(pa[p.red] - pb[n.red]) + std::abs(pa[p.green] - pb[n.green])
                + std::abs(pa[p.blue] - pb[n.blue]);
        }
        score.levels += levels;
        if (!score.lowerThan(bar))
            break;
    }
    return score;
}

} // namespace

std::optional<PixelBuffer> ImageStitcher::rgbaBuffer(const QImage& image)
{
    if (image.width() < 1 || image.height() < 1)
        return std::nullopt;
    QImage source = image;
    if (FrameCompositor::needsColourMatching(source)) {
        source = source.convertedToColorSpace(QColorSpace::SRgb);
        if (source.isNull())
            return std::nullopt;
    }
    PixelBuffer::ChannelOffsets channels = wordOrder;
    switch (source.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
        break;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888_Premultiplied:
        channels = PixelBuffer::rgbaOrder;
        break;
    default:
        source = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (source.isNull())
            return std::nullopt;
        break;
    }
    // The buffer reads the image's own rows; a shallow copy keeps them alive.
    auto owner = std::make_shared<const QImage>(source);
    return PixelBuffer::view(
        owner->constBits(), owner->width(), owner->height(), owner->bytesPerLine(), channels, owner);
}

std::uint64_t ImageStitcher::rowSignature(const PixelBuffer& buffer, int row)
{
    std::uint64_t hash = fnvOffsetBasis;
    if (row < 0 || row >= buffer.height())
        return hash;
    const PixelBuffer::ChannelOffsets c = buffer.channels();
    const std::uint8_t* bytes = buffer.row(row);
    for (int x = 0; x < buffer.width(); x += signaturePixelStep) {
        const std::uint8_t* pixel = bytes + x * 4;
        for (const int offset : { c.red, c.green, c.blue }) {
            hash ^= pixel[offset];
            hash *= fnvPrime;
        }
    }
    return hash;
}

bool ImageStitcher::framesEqual(const QImage& kept, const QImage& candidate)
{
    if (kept.width() != candidate.width() || kept.height() != candidate.height())
        return false;
    const std::optional<PixelBuffer> a = rgbaBuffer(kept);
    const std::optional<PixelBuffer> b = rgbaBuffer(candidate);
    if (!a || !b)
        return false;
    const int height = a->height();
    return rowSignature(*a, height / 2) == rowSignature(*b, height / 2)
        && rowSignature(*a, height / 4) == rowSignature(*b, height / 4);
}

QList<QImage> ImageStitcher::dedupeFrames(const QList<QImage>& images, FrameEquality equal)
{
    QList<QImage> kept;
    for (const QImage& image : images) {
        // Compared with the last frame kept, so a run of equal frames collapses to its first.
        if (kept.isEmpty() || !equal(kept.last(), image))
            kept.append(image);
    }
    return kept;
}

int ImageStitcher::bestOverlap(const PixelBuffer& previous, const PixelBuffer& next)
{
    if (previous.width() != next.width())
        return 0;
    const int largest = std::min(previous.height(), next.height()) - overlapMargin;
    if (largest < smallestOverlap)
        return 0;

    int best = 0;
    std::optional<Score> bestScore;
    for (int overlap = largest; overlap >= smallestOverlap; overlap -= coarseStep) {
        const std::optional<Score> score = overlapScore(previous, next, overlap, matchBar);
        if (score && score->lowerThan(matchBar)) {
            best = overlap;
            bestScore = score;
            break;
        }
    }
    if (!bestScore) {
        // Content that changes from one row to the next (text, fine patterns) matches only at
        // its exact overlap, which the coarse grid steps over: every row is tried before the
        // frames are given up as not overlapping, since laying them end to end repeats content.
        for (int overlap = largest; overlap >= smallestOverlap; --overlap) {
            if ((largest - overlap) % coarseStep == 0)
                continue;
            const std::optional<Score> score = overlapScore(previous, next, overlap, matchBar);
            if (score && score->lowerThan(matchBar)) {
                best = overlap;
                bestScore = score;
                break;
            }
        }
    }
    if (!bestScore)
        return 0;

    // Only a strictly lower score moves the result, so ties keep the coarse hit or the
    // smaller candidate that reached the score first.
    const int hit = best;
    for (int offset = -refinementRadius; offset <= refinementRadius; ++offset) {
        const int candidate = hit + offset;
        if (offset == 0 || candidate < smallestOverlap || candidate > largest)
            continue;
        const std::optional<Score> score = overlapScore(previous, next, candidate, *bestScore);
        if (score && score->lowerThan(*bestScore)) {
            best = candidate;
            bestScore = score;
        }
    }
    return best;
}

std::optional<QImage> ImageStitcher::stitch(const QList<QImage>& images)
{
    return stitch(images, &bestOverlap);
}

std::optional<QImage> ImageStitcher::stitch(
    const QList<QImage>& images, OverlapSearch overlapSearch, FrameEquality equal)
{
    const QList<QImage> frames = dedupeFrames(images, equal);
    if (frames.isEmpty())
        return std::nullopt;
    const int width = frames.front().width();
    for (const QImage& frame : frames) {
        if (std::abs(frame.width() - width) >= widthTolerance)
            return std::nullopt;
    }

    // Pair by pair, so at most two frames are ever held as buffers. Every frame must be
    // readable, but once the running height passes the cap no later frame is drawn and
    // its overlap no longer matters.
    std::vector<int> overlaps(std::size_t(frames.size()), 0);
    std::optional<PixelBuffer> previous = rgbaBuffer(frames.front());
    if (!previous)
        return std::nullopt;
    qint64 total = frames.front().height();
    for (qsizetype i = 1; i < frames.size(); ++i) {
        std::optional<PixelBuffer> next = rgbaBuffer(frames[i]);
        if (!next)
            return std::nullopt;
        if (total <= heightCap) {
            overlaps[std::size_t(i)] = overlapSearch(*previous, *next);
            total += frames[i].height() - overlaps[std::size_t(i)];
        }
        previous = std::move(next);
    }
    previous.reset();

    // Each frame shows only the rows above the next frame's top; a frame that would end
    // below the cap is left out with all after it.
    const qint64 canvasHeight = std::min<qint64>(total, heightCap);
    std::vector<FrameCompositor::Slice> slices { { frames.front(), 0, 0 } };
    qint64 drawnHeight = frames.front().height();
    for (qsizetype i = 1; i < frames.size(); ++i) {
        const qint64 bottom = drawnHeight + frames[i].height() - overlaps[std::size_t(i)];
        if (bottom > canvasHeight)
            break;
        slices.push_back({ frames[i], 0, int(drawnHeight - overlaps[std::size_t(i)]) });
        drawnHeight = bottom;
    }
    const int resultHeight = int(std::min(drawnHeight, canvasHeight));
    for (std::size_t j = 0; j < slices.size(); ++j) {
        const int end = j + 1 < slices.size() ? slices[j + 1].canvasTop : resultHeight;
        slices[j].rows = end - slices[j].canvasTop;
    }
    return FrameCompositor::compose(slices, width, resultHeight);
}
