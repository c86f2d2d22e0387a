/*
 * Tests ImageStitcher's frame equality, its removal of repeated frames and its reading of images
 * into pixel buffers. The equality cases each change a 48×41 synthetic page in one way and expect
 * a match only when the size is unchanged and no sampled pixel of the two compared rows changed.
 * The dedupe test maps each returned frame back to one of two pages and spells the result as
 * letters. The rgbaBuffer tests compare against Qt's own premultiplied conversion, check that a
 * screen frame is read without copying, check conversion of tagged colour spaces to sRGB, and
 * check empty input.
 */
#include "Scrolling/ImageStitcher.h"
#include "support/SyntheticPage.h"

#include <QColorSpace>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// 41 rows: the compared rows are 20 and 10.
QImage baseFrame()
{
    // The width of 48 lets the cases use columns 16 and 32 as sampled pixels and column 8 as an
    // unsampled one.
    return SyntheticPage::page(48, 41, SyntheticPage::Texture::Crisp, 3);
}

// The image is taken by value, so setPixel detaches this copy and the caller's frame stays
// unchanged.
QImage withPixel(QImage image, int x, int y, QRgb colour)
{
    image.setPixel(x, y, colour);
    return image;
}

struct EqualityCase {
    const char* name;
    std::function<QImage(const QImage&)> candidate;
    bool equal;
};

class FramesEqualTest : public ::testing::TestWithParam<EqualityCase> { };

} // namespace

// Equality reads only every 16th pixel of rows height ÷ 2 and height ÷ 4.
TEST_P(FramesEqualTest, ComparesSizesAndTwoSampledRows)
{
    const QImage kept = baseFrame();
    EXPECT_EQ(ImageStitcher::framesEqual(kept, GetParam().candidate(kept)), GetParam().equal);
}

// The name generator turns each case's name into its test name, so a failure reports which change
// broke equality.
INSTANTIATE_TEST_SUITE_P(ImageStitcher, FramesEqualTest,
    ::testing::Values(EqualityCase { "sameFrame", [](const QImage& f) { return f.copy(); }, true },
        EqualityCase { "otherRowsDiffer",
            [](const QImage& f) {
                QImage changed = f.copy();
                // These are the rows next to the sampled rows 10 and 20, plus the first and last
                // rows. Filling them with one colour must still leave the frames equal.
                for (int y : { 0, 9, 11, 19, 21, 40 })
                    for (int x = 0; x < changed.width(); ++x)
                        changed.setPixel(x, y, qRgb(1, 2, 3));
                return changed;
            },
            true },
        EqualityCase {
            "unsampledPixelOfHalfRow", [](const QImage& f) { return withPixel(f, 8, 20, qRgb(1, 2, 3)); }, true },
        EqualityCase {
            "sampledPixelOfHalfRow", [](const QImage& f) { return withPixel(f, 16, 20, qRgb(1, 2, 3)); }, false },
        EqualityCase { "sampledPixelOfQuarterRow",
            [](const QImage& f) { return withPixel(f, 32, 10, f.pixel(32, 10) ^ 0x000100); }, false },
        EqualityCase { "oneRowTaller", [](const QImage& f) { return f.copy(0, 0, f.width(), f.height() + 1); }, false },
        EqualityCase {
            "oneColumnNarrower", [](const QImage& f) { return f.copy(0, 0, f.width() - 1, f.height()); }, false },
        EqualityCase {
            "otherFormatSameColours", [](const QImage& f) { return f.convertToFormat(QImage::Format_RGB888); }, true },
        EqualityCase { "unreadable", [](const QImage&) { return QImage(); }, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DedupeFramesTest, CollapsesRunsAgainstTheLastKeptFrame)
{
    const QImage a = SyntheticPage::page(32, 40, SyntheticPage::Texture::Crisp, 1);
    const QImage b = SyntheticPage::page(32, 40, SyntheticPage::Texture::Crisp, 2);
    // Each frame maps to 'A' or 'B' by full pixel equality, and anything else maps to '?'. A frame
    // the dedupe changed would therefore show up in the result.
    const auto names = [&](const QList<QImage>& frames) {
        QString text;
        for (const QImage& frame : frames)
            text += frame == a ? QLatin1Char('A') : frame == b ? QLatin1Char('B') : QLatin1Char('?');
        return text;
    };
    EXPECT_EQ(names(ImageStitcher::dedupeFrames({})), "");
    EXPECT_EQ(names(ImageStitcher::dedupeFrames({ a })), "A");
    // a.copy() is a separate image with the same pixels, so it is dropped as a repeat by content,
    // not by identity.
    EXPECT_EQ(names(ImageStitcher::dedupeFrames({ a, a.copy(), b })), "AB");
    // The last a differs from b, the frame kept just before it, so it stays even though it repeats
    // the first frame.
    EXPECT_EQ(names(ImageStitcher::dedupeFrames({ a, b, a })), "ABA");
    // Seven frames in three runs collapse to one frame per run.
    EXPECT_EQ(names(ImageStitcher::dedupeFrames({ a, a, a, b, b, a, a })), "ABA");
}

struct FormatCase {
    const char* name;
    QImage::Format format;
};

class RgbaBufferTest : public ::testing::TestWithParam<FormatCase> { };

// Every format reads as the premultiplied colours Qt itself would give.
TEST_P(RgbaBufferTest, ReadsPremultipliedColoursOfAnyFormat)
{
    QImage source(24, 5, QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qRgba(x * 10, 255 - y * 40, (x * y * 7) & 0xff, 255 - x * 5));
    const QImage image = source.convertToFormat(GetParam().format);
    // For opaque formats this conversion leaves the colours as they are. For the others it gives
    // the premultiplied values the buffer must report.
    const QImage expected = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);

    const std::optional<PixelBuffer> buffer = ImageStitcher::rgbaBuffer(image);
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->width(), 24);
    ASSERT_EQ(buffer->height(), 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 24; ++x) {
            const QRgb pixel = expected.pixel(x, y);
            ASSERT_EQ(buffer->red(x, y), qRed(pixel)) << x << "," << y;
            ASSERT_EQ(buffer->green(x, y), qGreen(pixel)) << x << "," << y;
            ASSERT_EQ(buffer->blue(x, y), qBlue(pixel)) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ImageStitcher, RgbaBufferTest,
    ::testing::Values(FormatCase { "RGB32", QImage::Format_RGB32 }, FormatCase { "ARGB32", QImage::Format_ARGB32 },
        FormatCase { "ARGB32Premultiplied", QImage::Format_ARGB32_Premultiplied },
        FormatCase { "RGBX8888", QImage::Format_RGBX8888 },
        FormatCase { "RGBA8888Premultiplied", QImage::Format_RGBA8888_Premultiplied },
        FormatCase { "RGBA8888", QImage::Format_RGBA8888 }, FormatCase { "RGB888", QImage::Format_RGB888 },
        FormatCase { "RGB16", QImage::Format_RGB16 }, FormatCase { "Grayscale8", QImage::Format_Grayscale8 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RgbaBufferTest, ReadsScreenFormatsInPlace)
{
    // Copying every screen-sized frame would cost as much as the whole stitch.
    const QImage frame = SyntheticPage::page(64, 8, SyntheticPage::Texture::Crisp);
    const std::optional<PixelBuffer> buffer = ImageStitcher::rgbaBuffer(frame);
    ASSERT_TRUE(buffer);
    // The same addresses show that the buffer's rows point into the frame's own memory, so nothing
    // was copied.
    EXPECT_EQ(buffer->row(0), frame.constBits());
    EXPECT_EQ(buffer->row(3), frame.constScanLine(3));
}

TEST(RgbaBufferTest, ConvertsTaggedColourSpacesToSRGB)
{
    QImage frame(8, 2, QImage::Format_RGB32);
    frame.fill(qRgb(200, 40, 90));
    frame.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const QRgb expected = frame.convertedToColorSpace(QColorSpace::SRgb).pixel(3, 1);
    // This guards the test: if the conversion left the pixel unchanged, the checks below would
    // pass even without any conversion.
    ASSERT_NE(expected, frame.pixel(3, 1));

    const std::optional<PixelBuffer> buffer = ImageStitcher::rgbaBuffer(frame);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->red(3, 1), qRed(expected));
    EXPECT_EQ(buffer->green(3, 1), qGreen(expected));
    EXPECT_EQ(buffer->blue(3, 1), qBlue(expected));
}

TEST(RgbaBufferTest, EmptyImagesGiveNothing)
{
    EXPECT_FALSE(ImageStitcher::rgbaBuffer(QImage()));
    // An image with zero width but five rows also counts as empty.
    EXPECT_FALSE(ImageStitcher::rgbaBuffer(QImage(0, 5, QImage::Format_RGB32)));
}
