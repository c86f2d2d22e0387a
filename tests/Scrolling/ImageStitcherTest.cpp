#include "Scrolling/ImageStitcher.h"
#include "Scrolling/FrameMatcher.h"
#include "support/SyntheticPage.h"

#include <QColorSpace>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using SyntheticPage::Texture;

struct Cut {
    int top;
    int height;
};

QList<QImage> framesOf(const QImage& page, const std::vector<Cut>& cuts)
{
    QList<QImage> frames;
    for (const Cut& cut : cuts)
        frames.append(SyntheticPage::frame(page, cut.top, cut.height));
    return frames;
}

// Same size and the same premultiplied pixels in every row; names the first row that differs.
::testing::AssertionResult sameRows(const QImage& actual, const QImage& expected)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "size " << actual.width() << "×" << actual.height() << ", expected "
                                             << expected.width() << "×" << expected.height();
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), std::size_t(a.width()) * 4) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    }
    return ::testing::AssertionSuccess();
}

struct PageCase {
    const char* name;
    Texture texture;
    int width;
    std::vector<Cut> cuts;
};

class ReproducesPageTest : public ::testing::TestWithParam<PageCase> { };

} // namespace

// Frames cut from one page must give back the page's rows from the first frame's top to
// the last frame's bottom, every row exactly.
TEST_P(ReproducesPageTest, StitchedFramesGiveBackThePage)
{
    const PageCase& c = GetParam();
    const int pageHeight = c.cuts.back().top + c.cuts.back().height;
    const QImage page = SyntheticPage::page(c.width, pageHeight, c.texture, 11);

    const std::optional<QImage> stitched = ImageStitcher::stitch(framesOf(page, c.cuts));
    ASSERT_TRUE(stitched);
    EXPECT_EQ(stitched->format(), QImage::Format_RGB32);
    EXPECT_TRUE(sameRows(*stitched, page));
}

INSTANTIATE_TEST_SUITE_P(ImageStitcher, ReproducesPageTest,
    ::testing::Values(
        // Three 1000-row frames overlapping by 400 and 400: 1000 + 600 + 600 rows.
        PageCase { "threeFramesMake2200Rows", Texture::Soft, 160, { { 0, 1000 }, { 600, 1000 }, { 1200, 1000 } } },
        // Overlaps 150, 13, 137, 251, 45, 80: most off the coarse grid, found by the refinement.
        PageCase { "softOverlapsAnywhere", Texture::Soft, 240,
            { { 0, 300 }, { 150, 300 }, { 437, 300 }, { 600, 300 }, { 649, 300 }, { 904, 300 }, { 1124, 300 } } },
        PageCase {
            "softFramesOfMixedHeights", Texture::Soft, 200, { { 0, 400 }, { 250, 180 }, { 410, 320 }, { 690, 500 } } },
        // Crisp text is only ever matched on the coarse grid (largest overlap 296 − 8k):
        // overlaps 200, 104, 16.
        PageCase {
            "crispOverlapsOnTheGrid", Texture::Crisp, 240, { { 0, 300 }, { 100, 300 }, { 296, 300 }, { 580, 300 } } },
        // No shared rows: appended whole.
        PageCase { "framesThatDoNotOverlap", Texture::Crisp, 96, { { 0, 120 }, { 120, 120 }, { 240, 120 } } },
        // Wide and tall enough to be drawn in bands on several threads.
        PageCase { "largeCanvas", Texture::Soft, 800,
            { { 0, 1500 }, { 1000, 1500 }, { 2200, 1500 }, { 3000, 1500 }, { 4400, 1500 } } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageStitcherTest, NothingWhenNoFrameCanBeStitched)
{
    const QImage frame = SyntheticPage::page(40, 30, Texture::Crisp);
    EXPECT_FALSE(ImageStitcher::stitch({}));
    EXPECT_FALSE(ImageStitcher::stitch({ QImage() }));
    EXPECT_FALSE(ImageStitcher::stitch({ frame, QImage() }));
}

TEST(ImageStitcherTest, OneFrameOrRepeatsOfItComeBackAsThatFrame)
{
    const QImage frame = SyntheticPage::page(40, 30, Texture::Crisp);
    for (const QList<QImage>& frames : { QList<QImage> { frame }, QList<QImage> { frame, frame.copy(), frame } }) {
        const std::optional<QImage> stitched = ImageStitcher::stitch(frames);
        ASSERT_TRUE(stitched);
        EXPECT_TRUE(sameRows(*stitched, frame));
    }
}

TEST(ImageStitcherTest, GrabsWithAnEmptyAlphaByteComeBackOpaque)
{
    // X servers leave the unused byte of 32-bit pixels at 0; raw readers of the result
    // (encoders, the clipboard) must still see opaque pixels.
    QImage grab = SyntheticPage::page(40, 30, Texture::Crisp);
    for (int y = 0; y < grab.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(grab.scanLine(y));
        for (int x = 0; x < grab.width(); ++x)
            row[x] &= 0x00ffffff;
    }
    const std::optional<QImage> stitched = ImageStitcher::stitch({ grab });
    ASSERT_TRUE(stitched);
    ASSERT_EQ(stitched->format(), QImage::Format_RGB32);
    for (int y = 0; y < stitched->height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(stitched->constScanLine(y));
        for (int x = 0; x < stitched->width(); ++x)
            ASSERT_EQ(row[x], grab.pixel(x, y) | 0xff000000u) << x << "," << y;
    }
}

TEST(ImageStitcherTest, RepeatedFramesAreDroppedBeforeStitching)
{
    const QImage page = SyntheticPage::page(64, 200, Texture::Crisp);
    const QImage a = SyntheticPage::frame(page, 0, 100);
    const QImage b = SyntheticPage::frame(page, 100, 100);

    const std::optional<QImage> ab = ImageStitcher::stitch({ a, b });
    const std::optional<QImage> aab = ImageStitcher::stitch({ a, a, b });
    const std::optional<QImage> aba = ImageStitcher::stitch({ a, b, a });
    ASSERT_TRUE(ab && aab && aba);
    EXPECT_TRUE(sameRows(*ab, page));
    EXPECT_TRUE(sameRows(*aab, page));
    // The third A repeats the first, not the kept B before it: it stays.
    EXPECT_EQ(aba->height(), 300);
    EXPECT_TRUE(sameRows(aba->copy(0, 200, 64, 100), a));
}

TEST(ImageStitcherTest, FramesOfOtherFormatsAreRedrawnInTheCanvasForm)
{
    const QImage page = SyntheticPage::page(300, 700, Texture::Soft, 5);
    QList<QImage> frames = framesOf(page, { { 0, 300 }, { 180, 300 }, { 400, 300 } });
    frames[1] = frames[1].convertToFormat(QImage::Format_RGB888);
    frames[2] = frames[2].convertToFormat(QImage::Format_RGBX8888);

    const std::optional<QImage> stitched = ImageStitcher::stitch(frames);
    ASSERT_TRUE(stitched);
    EXPECT_EQ(stitched->format(), QImage::Format_RGB32);
    EXPECT_TRUE(sameRows(*stitched, page));
}

class TranslucentFrameTest : public ::testing::TestWithParam<QImage::Format> { };

TEST_P(TranslucentFrameTest, ReplacesTheRowsItCoversWithoutBlending)
{
    const QImage page = SyntheticPage::page(64, 160, Texture::Crisp, 8);
    // Screen grabs often leave the unused byte of RGB32 at 0: the canvas must still be opaque there.
    QImage a = SyntheticPage::frame(page, 0, 100);
    for (int y = 0; y < a.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(a.scanLine(y));
        for (int x = 0; x < a.width(); ++x)
            row[x] &= 0x00ffffff;
    }
    // B's top rows carry A's bottom colours at partial alpha: they match (alpha takes no
    // part) and must replace A's rows, not blend over them.
    QImage b = SyntheticPage::frame(page, 60, 100).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < b.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(b.scanLine(y));
        for (int x = 0; x < b.width(); ++x) {
            const int brightest = std::max({ qRed(row[x]), qGreen(row[x]), qBlue(row[x]) });
            row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), std::max(brightest, 250));
        }
    }

    const std::optional<QImage> stitched = ImageStitcher::stitch({ a, b.convertToFormat(GetParam()) });
    ASSERT_TRUE(stitched);
    EXPECT_EQ(stitched->format(), QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(stitched->height(), 160);
    EXPECT_TRUE(sameRows(stitched->copy(0, 0, 64, 60), page.copy(0, 0, 64, 60)));
    EXPECT_TRUE(sameRows(stitched->copy(0, 60, 64, 100), b));
}

INSTANTIATE_TEST_SUITE_P(ImageStitcher, TranslucentFrameTest,
    ::testing::Values(QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA8888_Premultiplied));

TEST(ImageStitcherTest, TaggedColourSpacesAreDrawnInSRGB)
{
    QImage frame = SyntheticPage::page(40, 30, Texture::Crisp);
    frame.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const std::optional<QImage> stitched = ImageStitcher::stitch({ frame });
    ASSERT_TRUE(stitched);
    EXPECT_TRUE(sameRows(*stitched, frame.convertedToColorSpace(QColorSpace::SRgb)));
}

struct WidthCase {
    int widthChange;
    bool stitches;
};

class WidthToleranceTest : public ::testing::TestWithParam<WidthCase> { };

// A frame 1 or 2 pixels off is appended whole and fitted to the first frame's width; 3 or
// more pixels off fails the whole stitch, wherever that frame comes.
TEST_P(WidthToleranceTest, FramesWithinTwoPixelsAreAppendedWhole)
{
    const int change = GetParam().widthChange;
    const QImage page = SyntheticPage::page(100, 300, Texture::Soft, 4);
    const QImage first = SyntheticPage::frame(page, 0, 120);
    const QImage second = SyntheticPage::frame(page, 60, 120);
    // Same content as the overlap would need, but at another width.
    QImage third(100 + change, 120, QImage::Format_RGB32);
    QPainter(&third).drawImage(QRect(0, 0, third.width(), third.height()), SyntheticPage::frame(page, 120, 120));

    const std::optional<QImage> stitched = ImageStitcher::stitch({ first, second, third });
    ASSERT_EQ(stitched.has_value(), GetParam().stitches);
    if (!stitched)
        return;
    ASSERT_EQ(stitched->width(), 100);
    ASSERT_EQ(stitched->height(), 180 + 120);
    EXPECT_TRUE(sameRows(stitched->copy(0, 0, 100, 180), page.copy(0, 0, 100, 180)));
    // Every pixel of the fitted frame comes from its own row, near its own column.
    for (int y = 0; y < third.height(); ++y) {
        for (int x = 0; x < 100; ++x) {
            const QRgb drawn = stitched->pixel(x, 180 + y);
            const int nearest = x * third.width() / 100;
            bool found = false;
            for (int sx = std::max(0, nearest - 1); sx <= std::min(third.width() - 1, nearest + 1); ++sx)
                found = found || third.pixel(sx, y) == drawn;
            ASSERT_TRUE(found) << x << "," << y;
        }
    }
    EXPECT_EQ(stitched->pixel(0, 200), third.pixel(0, 20));
    EXPECT_EQ(stitched->pixel(99, 200), third.pixel(third.width() - 1, 20));
}

INSTANTIATE_TEST_SUITE_P(ImageStitcher, WidthToleranceTest,
    ::testing::Values(WidthCase { -3, false }, WidthCase { -2, true }, WidthCase { -1, true }, WidthCase { 1, true },
        WidthCase { 2, true }, WidthCase { 3, false }),
    [](const auto& info) {
        const int change = info.param.widthChange;
        return std::string(change < 0 ? "narrower" : "wider") + std::to_string(std::abs(change));
    });

struct CapCase {
    const char* name;
    Texture texture;
    std::vector<Cut> cuts;
    int height;
    // Rows of a fixed bar above and below each frame's content: the capture's own stitch,
    // which wears them once, around the content.
    int fixedRows = 0;
};

class HeightCapTest : public ::testing::TestWithParam<CapCase> { };

// The result holds exactly the rows drawn, from the top: a frame whose bottom would pass
// row 24000 is left out with all after it.
TEST_P(HeightCapTest, ResultStopsAtTheLastFrameThatFits)
{
    const CapCase& c = GetParam();
    const int pageHeight = c.cuts.back().top + c.cuts.back().height;
    const QImage page = SyntheticPage::page(24, pageHeight, c.texture, 21);

    if (c.fixedRows == 0) {
        const std::optional<QImage> stitched = ImageStitcher::stitch(framesOf(page, c.cuts));
        ASSERT_TRUE(stitched);
        ASSERT_EQ(stitched->height(), c.height);
        EXPECT_TRUE(sameRows(*stitched, page.copy(0, 0, 24, c.height)));
        return;
    }
    const auto withBars = [&](const QImage& content) {
        QImage framed(content.width(), content.height() + 2 * c.fixedRows, QImage::Format_RGB32);
        QPainter painter(&framed);
        painter.fillRect(0, 0, framed.width(), c.fixedRows, QColor(30, 60, 90));
        painter.drawImage(0, c.fixedRows, content);
        painter.fillRect(0, framed.height() - c.fixedRows, framed.width(), c.fixedRows, QColor(200, 190, 170));
        return framed;
    };
    QList<QImage> frames;
    for (const QImage& content : framesOf(page, c.cuts))
        frames.append(withBars(content));
    const std::optional<QImage> stitched = FrameMatcher::stitch(frames);
    ASSERT_TRUE(stitched);
    ASSERT_EQ(stitched->height(), c.height);
    EXPECT_TRUE(sameRows(*stitched, withBars(page.copy(0, 0, 24, c.height - 2 * c.fixedRows))));
}

namespace {

std::vector<Cut> evenCuts(int count, int height, int step)
{
    std::vector<Cut> cuts;
    for (int i = 0; i < count; ++i)
        cuts.push_back({ i * step, height });
    return cuts;
}

std::vector<Cut> withLast(std::vector<Cut> cuts, Cut last)
{
    cuts.push_back(last);
    return cuts;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(ImageStitcher, HeightCapTest,
    ::testing::Values(
        // 1200-row frames a half-height apart: 1200 + 38 × 600 = 24000 exactly.
        CapCase { "overlappingFramesEndOnTheCap", Texture::Soft, evenCuts(39, 1200, 600), 24000 },
        CapCase { "overlappingFrameThatWouldPassIsLeftOut", Texture::Soft, evenCuts(42, 1200, 600), 24000 },
        CapCase { "wholeFramesEndOnTheCap", Texture::Crisp, evenCuts(24, 1000, 1000), 24000 },
        // 23000 + 1500 would pass the cap: that frame and the small one after it are left
        // out and nothing but the drawn rows comes back.
        CapCase { "resultEndsAtTheLastDrawnFrame", Texture::Crisp,
            withLast(withLast(evenCuts(23, 1000, 1000), { 23000, 1500 }), { 24500, 200 }), 23000 },
        CapCase { "firstFrameTallerThanTheCap", Texture::Crisp, { { 0, 24001 }, { 24001, 500 } }, 24000 },
        // 40 frames of 1000 rows, 800 of them content 600 rows apart: the bars count too, so
        // the last frame, which would end on row 24,400, is left out.
        CapCase { "fixedRowsCountTowardsTheCap", Texture::Soft, evenCuts(40, 800, 600), 23800, 100 }),
    [](const auto& info) { return std::string(info.param.name); });
