#include "Scrolling/FrameMatcher.h"
#include "support/SyntheticPage.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using SyntheticPage::Texture;

namespace {

QImage page(int width, int rows)
{
    QImage image(width, rows, QImage::Format_RGB32);
    for (int y = 0; y < rows; ++y)
        std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(y)), width,
            qRgb((y >> 4) & 0xff, ((y & 15) << 4) | 8, (y * 151) & 0xff));
    return image;
}

// A window with a 3-row border and a 20-row tool bar above its view, and a 12-row status bar
// below, scrolled `offset` rows into `content`.
QImage window(const QImage& content, int offset, int viewRows)
{
    QImage frame(content.width(), 3 + 20 + viewRows + 12, QImage::Format_RGB32);
    QPainter painter(&frame);
    painter.fillRect(0, 0, frame.width(), 3, Qt::darkGray);
    painter.fillRect(0, 3, frame.width(), 20, QColor(230, 230, 230));
    painter.drawImage(0, 23, content.copy(0, offset, content.width(), viewRows));
    painter.fillRect(0, 23 + viewRows, frame.width(), 12, QColor(200, 210, 220));
    return frame;
}

TEST(FrameMatcherTest, FixedBarsAreFoundAndWornOnceAroundTheStitchedContent)
{
    const QImage content = page(48, 500);
    QList<QImage> frames;
    for (const int offset : { 0, 57, 170, 260, 300 })
        frames.append(window(content, offset, 200));
    frames.append(frames.last()); // the end of the page repeats

    const FrameMatcher chrome = FrameMatcher::find(frames);
    EXPECT_EQ(chrome.top, 23);
    EXPECT_EQ(chrome.bottom, 12);
    EXPECT_EQ(FrameMatcher::contentOffset(frames[1], frames[2]), 113);

    const std::optional<QImage> stitched = FrameMatcher::stitch(frames);
    ASSERT_TRUE(stitched);
    const QImage expected = window(content, 0, 500);
    EXPECT_EQ(stitched->convertToFormat(QImage::Format_RGB32), expected);
}

TEST(FrameMatcherTest, FramesWithoutFixedRowsStitchAsTheyAre)
{
    const QImage content = page(48, 400);
    const QList<QImage> frames { content.copy(0, 0, 48, 100), content.copy(0, 45, 48, 100),
        content.copy(0, 130, 48, 100) };
    const FrameMatcher chrome = FrameMatcher::find(frames);
    EXPECT_EQ(chrome.top, 0);
    EXPECT_EQ(chrome.bottom, 0);
    EXPECT_EQ(FrameMatcher::stitch(frames)->convertToFormat(QImage::Format_RGB32), content.copy(0, 0, 48, 230));
    EXPECT_EQ(FrameMatcher::find({ frames[0] }).top, 0) << "one frame says nothing";
}

} // namespace

namespace {

// Lines that differ only between the stitcher's sampled pixels, like the numbers of a
// terminal's otherwise identical lines.
TEST(FrameMatcherTest, RepetitiveLinesAreNeitherTakenForRepeatsNorMisplaced)
{
    QImage content(64, 600, QImage::Format_RGB32);
    content.fill(Qt::white);
    for (int y = 0; y < content.height(); ++y) {
        if (y % 10 < 7)
            std::fill_n(reinterpret_cast<QRgb*>(content.scanLine(y)) + 20, 30, qRgb(0, 0, 0));
        for (int bit = 0; bit < 10; ++bit)
            content.setPixel(1 + bit, y, (y >> bit) & 1 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    }
    const QList<QImage> frames { content.copy(0, 0, 64, 200), content.copy(0, 130, 64, 200),
        content.copy(0, 260, 64, 200), content.copy(0, 400, 64, 200) };
    EXPECT_FALSE(FrameMatcher::sameFrame(frames[0], frames[1]));
    EXPECT_TRUE(FrameMatcher::sameFrame(frames[2], content.copy(0, 260, 64, 200)));
    const std::optional<QImage> stitched = FrameMatcher::stitch(frames);
    ASSERT_TRUE(stitched);
    EXPECT_EQ(stitched->convertToFormat(QImage::Format_RGB32), content);
}

} // namespace

namespace {

// An overlay scroll bar that follows the content and fades, and a caret that blinks, change
// frames whose content agrees. The caret, shown in the third frame only, lies in the rows the
// last frame gives the result.
TEST(FrameMatcherTest, AMovingScrollBarAndABlinkingCaretNeitherHideTheOverlapNorTheEnd)
{
    QImage content(256, 600, QImage::Format_RGB32);
    content.fill(Qt::white);
    for (int y = 0; y < content.height(); ++y) {
        if (y % 10 < 7)
            std::fill_n(reinterpret_cast<QRgb*>(content.scanLine(y)) + 20, 30 + (y / 10) % 7 * 20, qRgb(0, 0, 0));
        for (int bit = 0; bit < 10; ++bit)
            content.setPixel(1 + bit, y, (y >> bit) & 1 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    }
    const auto view = [&](int offset, int shade, bool caret) {
        QImage frame = content.copy(0, offset, 256, 200);
        QPainter painter(&frame);
        painter.fillRect(QRect(246, 0, 8, 200), QColor(shade, shade, shade));
        painter.fillRect(QRect(247, offset / 3, 6, 60), Qt::darkGray);
        if (caret)
            painter.fillRect(QRect(120, 440 - offset, 2, 16), Qt::black);
        return frame;
    };
    const QList<QImage> frames { view(0, 240, true), view(130, 200, false), view(260, 220, true),
        view(400, 230, false) };
    EXPECT_FALSE(FrameMatcher::sameFrame(frames[0], frames[1]));
    EXPECT_TRUE(FrameMatcher::sameFrame(frames[3], view(400, 250, true))) << "the end of the page";
    const std::optional<QImage> stitched = FrameMatcher::stitch(frames);
    ASSERT_TRUE(stitched);
    ASSERT_EQ(stitched->height(), content.height());
    EXPECT_EQ(stitched->convertToFormat(QImage::Format_RGB32).copy(0, 0, 240, 600), content.copy(0, 0, 240, 600));
}

} // namespace

namespace {

// A web page's window: the scrolled content under an opaque header whose shadow fades over the
// rows beneath it, above a footer casting its shadow upwards, beside a fixed side bar with a
// shadow of its own and a scroll bar whose thumb moves with the content.
struct Scene {
    bool header = false;
    bool footer = false;
    bool sideBar = false;
    bool thumb = false;

    static constexpr int width = 240;
    static constexpr int headerRows = 40;
    static constexpr int footerRows = 30;
    static constexpr int shadowRows = 6;
    static constexpr int sideBarColumns = 40;
    static constexpr int sideShadowColumns = 4;
    static constexpr int scrollBarColumns = 6;

    int top() const { return header ? headerRows : 0; }

    // The window showing `rows` rows of content from `offset` on; a window as tall as the page
    // when `rows` is the page's height.
    QImage render(const QImage& content, int offset, int rows) const
    {
        QImage frame(width, top() + rows + (footer ? footerRows : 0), QImage::Format_RGB32);
        QPainter painter(&frame);
        painter.drawImage(0, top(), content.copy(0, offset, width, rows));
        painter.end();
        const auto darken = [&](int y, int x, double share) {
            const QRgb p = frame.pixel(x, y);
            frame.setPixel(
                x, y, qRgb(int(qRed(p) * (1 - share)), int(qGreen(p) * (1 - share)), int(qBlue(p) * (1 - share))));
        };
        for (int k = 0; k < shadowRows; ++k) {
            for (int x = 0; x < width; ++x) {
                if (header)
                    darken(top() + k, x, 0.07 * (shadowRows - k));
                if (footer)
                    darken(top() + rows - 1 - k, x, 0.07 * (shadowRows - k));
            }
        }
        if (sideBar) {
            for (int y = top(); y < top() + rows; ++y) {
                for (int k = 0; k < sideShadowColumns; ++k)
                    darken(y, sideBarColumns + k, 0.1 * (sideShadowColumns - k));
                // Links near its top, its plain colour below.
                for (int x = 0; x < sideBarColumns; ++x)
                    frame.setPixel(x, y,
                        y < 130 && (y % 20) < 12 && x > 6 && x < 10 + (y * 7) % 25 ? qRgb(30, 60, 140)
                                                                                   : qRgb(236, 238, 242));
            }
        }
        if (thumb) {
            const int scrollBar = width - scrollBarColumns;
            for (int y = top(); y < top() + rows; ++y) {
                const bool onThumb = y - top() >= offset / 3 && y - top() < offset / 3 + 60;
                for (int x = scrollBar; x < width; ++x)
                    frame.setPixel(x, y, onThumb ? qRgb(120, 120, 120) : qRgb(225, 225, 225));
            }
        }
        QPainter bars(&frame);
        if (header)
            bars.fillRect(0, 0, width, headerRows, QColor(32, 90, 170));
        if (footer)
            bars.fillRect(0, frame.height() - footerRows, width, footerRows, QColor(250, 235, 180));
        return frame;
    }
};

// Table rows that look alike: bands of 20 rows in two shades, told apart only by a little text.
QImage zebraPage(int width, int rows)
{
    QImage page(width, rows, QImage::Format_RGB32);
    for (int y = 0; y < rows; ++y) {
        const int band = y / 20;
        QRgb* row = reinterpret_cast<QRgb*>(page.scanLine(y));
        std::fill_n(row, width, band % 2 ? qRgb(240, 242, 245) : qRgb(255, 255, 255));
        if (y % 20 >= 6 && y % 20 < 13) {
            for (int bit = 0; bit < 10; ++bit) {
                if ((band >> bit) & 1)
                    std::fill_n(row + 60 + bit * 12, 7, qRgb(20, 20, 20));
            }
        }
    }
    return page;
}

struct SceneCase {
    const char* name;
    Scene scene;
    std::vector<int> offsets; // the last one shows the page's end
    bool zebra = false;
};

class SceneStitchTest : public ::testing::TestWithParam<SceneCase> { };

// Every frame of the scene stitched gives the window as tall as the page, row for row; where
// the scroll bar's thumb moved, its columns are left out of the check.
TEST_P(SceneStitchTest, ReassemblesThePageExactly)
{
    const SceneCase& c = GetParam();
    constexpr int viewRows = 300;
    const int pageRows = c.offsets.back() + viewRows;
    const QImage content
        = c.zebra ? zebraPage(Scene::width, pageRows) : SyntheticPage::page(Scene::width, pageRows, Texture::Crisp, 5);
    QList<QImage> frames;
    for (const int offset : c.offsets)
        frames.append(c.scene.render(content, offset, viewRows));

    const FrameMatcher::Stitched stitched = FrameMatcher::stitchKeepingPart(frames);
    ASSERT_TRUE(stitched.image);
    EXPECT_TRUE(stitched.complete);
    const QImage expected = c.scene.render(content, 0, pageRows);
    const int checked = c.scene.thumb ? Scene::width - Scene::scrollBarColumns : Scene::width;
    ASSERT_EQ(stitched.image->size(), expected.size());
    const QImage actual = stitched.image->convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < expected.height(); ++y)
        ASSERT_EQ(actual.copy(0, y, checked, 1), expected.copy(0, y, checked, 1)) << "row " << y;
}

INSTANTIATE_TEST_SUITE_P(FrameMatcher, SceneStitchTest,
    ::testing::Values(SceneCase { "shadowedHeader", { true, false, false, false }, { 0, 150, 300, 450, 600 } },
        SceneCase { "shadowedFooter", { false, true, false, false }, { 0, 150, 300, 450, 600 } },
        SceneCase { "movingScrollBarThumb", { false, false, false, true }, { 0, 150, 300, 450, 600 } },
        SceneCase { "fixedSideBar", { false, false, true, false }, { 0, 150, 300, 450, 600 } },
        SceneCase { "pageEndMovesLessThanAStep", { true, true, false, false }, { 0, 150, 300, 450, 517 } },
        SceneCase {
            "zebraRowsUnderAShadowedHeader", { true, true, false, true }, { 0, 150, 300, 450, 600, 690 }, true },
        SceneCase { "allAtOnce", { true, true, true, true }, { 0, 143, 290, 433, 580, 611 } }),
    [](const auto& info) { return std::string(info.param.name); });

// A step that went further than the view leaves two frames that must overlap and do not: the
// stitch ends at the last join that held, never laying them end to end as a success.
TEST(FrameMatcherTest, FramesThatMustOverlapButDoNotEndTheStitchThere)
{
    const Scene scene { true, true, false, false };
    const QImage content = SyntheticPage::page(Scene::width, 1200, Texture::Crisp, 9);
    const QList<QImage> frames { scene.render(content, 0, 300), scene.render(content, 150, 300),
        scene.render(content, 600, 300), scene.render(content, 750, 300) };

    const FrameMatcher::Stitched stitched = FrameMatcher::stitchKeepingPart(frames);
    EXPECT_FALSE(stitched.complete);
    ASSERT_TRUE(stitched.image);
    EXPECT_EQ(stitched.image->convertToFormat(QImage::Format_RGB32),
        scene.render(content.copy(0, 0, Scene::width, 450), 0, 450));
    EXPECT_FALSE(FrameMatcher::stitch(frames)) << "no whole image";
}

} // namespace

namespace {

// At the page's end the view no longer moves, but overlay scroll indicators fade in and out
// across the bottom rows and beside the content (GTK): those views repeat the last one and add
// no rows.
TEST(FrameMatcherTest, ScrollIndicatorsFadingAtThePageEndAddNoRows)
{
    const Scene scene { true, false, false, false };
    const QImage content = SyntheticPage::page(Scene::width, 700, Texture::Crisp, 13);
    const auto withIndicators = [&](QImage frame, bool vertical, bool horizontal) {
        QPainter painter(&frame);
        if (vertical)
            painter.fillRect(Scene::width - 5, 250, 3, 60, QColor(90, 90, 90));
        if (horizontal)
            painter.fillRect(4, frame.height() - 6, 150, 3, QColor(90, 90, 90));
        return frame;
    };
    QList<QImage> frames;
    for (const int offset : { 0, 150, 300, 400 })
        frames.append(scene.render(content, offset, 300));
    for (const auto& [vertical, horizontal] : { std::pair { true, false }, { false, true }, { true, true } })
        frames.append(withIndicators(scene.render(content, 400, 300), vertical, horizontal));

    const FrameMatcher::Stitched stitched = FrameMatcher::stitchKeepingPart(frames);
    ASSERT_TRUE(stitched.image);
    EXPECT_TRUE(stitched.complete);
    EXPECT_EQ(stitched.image->convertToFormat(QImage::Format_RGB32), scene.render(content, 0, 700));
    EXPECT_EQ(FrameMatcher::contentOffset(frames[3], frames[6]), 0) << "the view did not move";
}

} // namespace
