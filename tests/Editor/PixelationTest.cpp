/*
 * Checks the fast pixelation against a plain block-by-block reference on many image shapes and
 * formats, drawn under many painter transforms, and through AnnotationRenderer. Pixelation::blocks
 * keeps one pixel per block and tags the result with the full size. Pixelation::expanded and
 * Pixelation::draw widen that back, and every result must equal the reference pixel for pixel.
 * Untagged input, a zero block size and tags that do not fit the blocks must all give null images.
 */
#include "Editor/Pixelation.h"
#include "Editor/Annotation.h"
#include "Editor/AnnotationRenderer.h"

#include <QPainter>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

// The full-size pixelation written out block by block, plainly: the picture users have always
// seen and saved. Columns from the left, rows from the bottom; the last column and the top row
// take the remainder; each channel is the rounded mean (an opaque source counts as alpha 255).
QImage referencePixelation(const QImage& source, int blockSize)
{
    // RGB32 is kept as it is and every other format becomes premultiplied ARGB, so each pixel can
    // be read as one 32-bit word either way.
    const QImage image = source.format() == QImage::Format_RGB32
        ? source
        : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    // There is always at least one block in each direction: a 13 × 13 image with blocks of 14 is a
    // single block.
    const int columns = std::max(w / blockSize, 1), rows = std::max(h / blockSize, 1);
    QImage result(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int r = 0; r < rows; ++r) {
        // Block row r counted from the top of memory; the top one is the tallest.
        const int top = r == 0 ? 0 : h - (rows - r) * blockSize;
        const int bottom = h - (rows - r - 1) * blockSize;
        for (int c = 0; c < columns; ++c) {
            // The last column runs to the image's right edge, so it absorbs the width that does
            // not divide evenly.
            const int left = c * blockSize, right = c == columns - 1 ? w : (c + 1) * blockSize;
            // The sums are 64-bit because one block can cover a whole large image, as with block
            // 1000 on a 40 × 600 image.
            std::uint64_t sums[4] = {};
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x) {
                    std::uint32_t p = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y))[x];
                    // The top byte of RGB32 is not alpha data, so it is forced to 0xFF and the
                    // pixel counts as opaque.
                    if (image.format() == QImage::Format_RGB32)
                        p |= 0xFF000000u;
                    for (int channel = 0; channel < 4; ++channel)
                        sums[channel] += (p >> (8 * channel)) & 0xFF;
                }
            // This is never zero, because every block spans at least one row and one column.
            const std::uint64_t n = std::uint64_t(bottom - top) * std::uint64_t(right - left);
            std::uint32_t pixel = 0;
            for (int channel = 0; channel < 4; ++channel)
                pixel |= std::uint32_t((sums[channel] + n / 2) / n) << (8 * channel);
            for (int y = top; y < bottom; ++y)
                std::fill_n(reinterpret_cast<std::uint32_t*>(result.scanLine(y)) + left, right - left, pixel);
        }
    }
    return result;
}

QImage noise(int width, int height, QImage::Format format, quint32 seed)
{
    // Random 32-bit words are valid straight ARGB32 with any alpha, so every format's conversion
    // gets exercised. RGB32 drops the alpha.
    QImage image(width, height, QImage::Format_ARGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = random.generate();
    }
    return image.convertToFormat(format);
}

// The first differing pixel, for a readable failure.
::testing::AssertionResult sameImage(const QImage& actual, const QImage& expected)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "size " << actual.width() << "x" << actual.height() << " instead of "
                                             << expected.width() << "x" << expected.height();
    // Both images are brought to one format, so stored formats that differ do not count as
    // differences.
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != e.pixel(x, y))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << std::hex << a.pixel(x, y)
                                                     << " instead of " << e.pixel(x, y);
    return ::testing::AssertionSuccess();
}

TEST(Pixelation, MatchesThePlainBlockAveragesOnEveryShapeOfImage)
{
    const struct {
        int width, height;
        QImage::Format format;
    } cases[] = {
        { 1, 1, QImage::Format_RGB32 },
        { 13, 13, QImage::Format_RGB32 },
        { 14, 14, QImage::Format_RGB32 },
        { 15, 29, QImage::Format_RGB32 },
        { 100, 50, QImage::Format_ARGB32_Premultiplied },
        { 3, 200, QImage::Format_ARGB32 },
        { 257, 3, QImage::Format_RGB32 },
        { 1001, 4000, QImage::Format_RGB32 },
        { 333, 271, QImage::Format_RGB888 },
    };
    for (const auto& c : cases) {
        // The seed is derived from the size, so each case gets its own noise.
        const QImage source = noise(c.width, c.height, c.format, quint32(c.width * 7919 + c.height));
        const QImage blocks = Pixelation::blocks(source, 14);
        ASSERT_FALSE(blocks.isNull()) << c.width << "x" << c.height;
        EXPECT_EQ(Pixelation::pictureSize(blocks), source.size());
        // One pixel per block: 15 × 29 with block 14 gives 1 × 2, and 1 × 1 gives 1 × 1.
        EXPECT_EQ(blocks.size(), QSize(std::max(c.width / 14, 1), std::max(c.height / 14, 1)));
        const QImage picture = Pixelation::expanded(blocks);
        EXPECT_EQ(picture.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_TRUE(sameImage(picture, referencePixelation(source, 14))) << c.width << "x" << c.height;
    }
    // A block larger than the image is one block; a single tall block row still fits the sums.
    const QImage tall = noise(40, 600, QImage::Format_RGB32, 5);
    // A block of 600 on a 40 × 600 image gives max(0, 1) columns and one row, so the whole image
    // becomes a single block.
    EXPECT_TRUE(sameImage(Pixelation::apply(tall, 600), referencePixelation(tall, 600)));
    EXPECT_TRUE(sameImage(Pixelation::apply(tall, 1000), referencePixelation(tall, 1000)));
}

TEST(Pixelation, UntaggedOrMismatchedImagesAreNotPictures)
{
    // A null source and a zero block size both give a null result instead of a picture.
    EXPECT_TRUE(Pixelation::blocks(QImage(), 14).isNull());
    EXPECT_TRUE(Pixelation::blocks(noise(20, 20, QImage::Format_RGB32, 1), 0).isNull());
    const QImage plain = noise(20, 20, QImage::Format_ARGB32_Premultiplied, 2);
    // A plain image carries no size tag, so it has no picture size and cannot be widened.
    EXPECT_FALSE(Pixelation::pictureSize(plain).isValid());
    EXPECT_TRUE(Pixelation::expanded(plain).isNull());
    // Tags that do not fit the blocks would make widening read past them.
    QImage forged = Pixelation::blocks(plain, 14);
    // The blocks of a 20 × 20 image are 1 × 1, so a 2000 × 2000 tag claims far more blocks than
    // exist. expanded must refuse it.
    forged.setText(QStringLiteral("PixelatedSize"), QStringLiteral("2000x2000"));
    EXPECT_TRUE(Pixelation::expanded(forged).isNull());
}

// Draws the way an annotation's effect is drawn into the canvas's layers or the flattened image.
using Drawing = std::function<void(QPainter&, const QRectF&, const QImage&)>;

// The device is filled with an opaque colour first, so the pixels a drawing leaves untouched are
// compared as well. The ratio gives the device its pixel density.
QImage paint(QSize size, double ratio, const std::function<void(QPainter&)>& setUp, const QRectF& target,
    const QImage& image, const Drawing& drawing)
{
    QImage device(size, QImage::Format_ARGB32_Premultiplied);
    device.setDevicePixelRatio(ratio);
    device.fill(0xFF204060);
    QPainter painter(&device);
    setUp(painter);
    drawing(painter, target, image);
    painter.end();
    return device;
}

// Pixelation::draw given only the blocks must paint exactly what drawing the full-size reference
// would paint. The cases cover flips, a fractional target, zoom in and out, a pixel ratio of 2, a
// clip, and a target off the device.
TEST(Pixelation, DrawnPicturesMatchDrawingTheFullSizePicture)
{
    // Larger than the size widened whole, so only the reachable part is widened.
    const QImage source = noise(1203, 611, QImage::Format_RGB32, 11);
    const QImage blocks = Pixelation::blocks(source, 14);
    const QImage full = referencePixelation(source, 14);
    const auto direct = [](QPainter& p, const QRectF& target, const QImage& image) { p.drawImage(target, image); };
    const struct {
        const char* name;
        QSize size;
        double ratio;
        std::function<void(QPainter&)> setUp;
        QRectF target;
    } cases[] = {
        { "one to one, y up", { 1300, 700 }, 1,
            [](QPainter& p) {
                p.translate(0, 700);
                p.scale(1, -1);
                // Combined with the flip above, this second flip maps (x, y) to (x + 20, y + 50):
                // two flips that cancel into a plain shift.
                p.setTransform(QTransform(1, 0, 0, -1, 20, 650), true);
            },
            QRectF(0, 0, 1203, 611) },
        { "fractional rectangle", { 1300, 700 }, 1, [](QPainter& p) { p.translate(3.25, 7.5); },
            QRectF(0.4, 0, 1202.3, 610.6) },
        { "zoomed out, one band", { 700, 120 }, 1,
            [](QPainter& p) {
                p.translate(0, -180);
                // At 0.37 and shifted up by 180, only a band of the picture falls inside the
                // 120-high device.
                p.scale(0.37, 0.37);
            },
            QRectF(5, 5, 1203, 611) },
        { "zoomed in past the device", { 400, 300 }, 1,
            [](QPainter& p) {
                p.translate(-2100, -900);
                // At 3.1, the device shows only image points from about (677, 290) to (806, 387),
                // well inside the picture.
                p.scale(3.1, 3.1);
            },
            QRectF(0, 0, 1203, 611) },
        { "high density band", { 500, 160 }, 2,
            [](QPainter& p) {
                p.translate(-120, -75);
                p.scale(0.6, -0.6);
                p.translate(0, -611);
            },
            QRectF(0, 0, 1203, 611) },
        { "clipped", { 1300, 700 }, 1, [](QPainter& p) { p.setClipRect(QRectF(400.5, 200.25, 90, 33)); },
            QRectF(0, 0, 1203, 611) },
        { "out of sight", { 300, 300 }, 1, [](QPainter& p) { p.translate(5000, 0); }, QRectF(0, 0, 1203, 611) },
    };
    for (const auto& c : cases) {
        const QImage expected = paint(c.size, c.ratio, c.setUp, c.target, full, direct);
        // The same drawing is given the blocks instead of the full picture.
        const QImage actual = paint(c.size, c.ratio, c.setUp, c.target, blocks, Pixelation::draw);
        EXPECT_TRUE(sameImage(actual, expected)) << c.name;
    }
}

// The effect from pixelateImage, drawn by AnnotationRenderer into a fractional rectangle on a y-up
// canvas, must look exactly like drawing the reference picture.
TEST(Pixelation, AnnotationsDrawTheirBlocksAtFullSize)
{
    const QImage source = noise(61, 45, QImage::Format_RGB32, 3);
    Annotation pixelate(AnnotationKind::pixelate);
    pixelate.rect = QRectF(10.5, 20.25, 61, 44.6);
    const std::optional<QImage> effect = AnnotationRenderer::pixelateImage(source, 14);
    ASSERT_TRUE(effect);
    const auto render = [&](const QImage& image) {
        QImage canvas(100, 80, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        painter.translate(0, 80);
        painter.scale(1, -1);
        // The provider returns the given image for any annotation, so the only difference between
        // the two renders is the image passed in.
        AnnotationRenderer::draw(painter, pixelate, [&](const Annotation&) { return std::optional<QImage>(image); });
        return canvas;
    };
    EXPECT_TRUE(sameImage(render(*effect), render(referencePixelation(source, 14))));
}

} // namespace
