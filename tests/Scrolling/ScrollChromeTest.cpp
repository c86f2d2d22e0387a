/*
 * Checks ScrollChrome on synthetic frames: find measures the rows fixed at the top and bottom of
 * every frame, contentOffset the scroll between two frames, sameFrame whether two frames show the
 * same content, and stitch rebuilds the page. Each test cuts overlapping views from a page whose
 * rows can be told apart, at known offsets, and compares the stitched image pixel for pixel with
 * the page, so a dropped, repeated or misplaced row fails.
 */
#include "Scrolling/ScrollChrome.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Red holds y >> 4 and green the low four bits of y, so rows 0 to 4095 all differ; row 17 is red
// 1, green 24, blue 7.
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

TEST(ScrollChromeTest, FixedBarsAreFoundAndWornOnceAroundTheStitchedContent)
{
    const QImage content = page(48, 500);
    QList<QImage> frames;
    for (const int offset : { 0, 57, 170, 260, 300 })
        frames.append(window(content, offset, 200));
    // A repeated last frame, as when a scroll no longer moves the page; the expected 500 rows show
    // its rows must not be added twice.
    frames.append(frames.last()); // the end of the page repeats

    const ScrollChrome chrome = ScrollChrome::find(frames);
    EXPECT_EQ(chrome.top, 23);
    EXPECT_EQ(chrome.bottom, 12);
    // Frames 1 and 2 were cut at offsets 57 and 170, so the content moved 113 rows.
    EXPECT_EQ(ScrollChrome::contentOffset(frames[1], frames[2]), 113);

    const std::optional<QImage> stitched = ScrollChrome::stitch(frames);
    ASSERT_TRUE(stitched);
    const QImage expected = window(content, 0, 500);
    EXPECT_EQ(stitched->convertToFormat(QImage::Format_RGB32), expected);
}

TEST(ScrollChromeTest, FramesWithoutFixedRowsStitchAsTheyAre)
{
    const QImage content = page(48, 400);
    // 100-row views at 0, 45 and 130 overlap by 55 and 15 rows, and the last ends at row 229.
    const QList<QImage> frames { content.copy(0, 0, 48, 100), content.copy(0, 45, 48, 100),
        content.copy(0, 130, 48, 100) };
    const ScrollChrome chrome = ScrollChrome::find(frames);
    EXPECT_EQ(chrome.top, 0);
    EXPECT_EQ(chrome.bottom, 0);
    EXPECT_EQ(ScrollChrome::stitch(frames)->convertToFormat(QImage::Format_RGB32), content.copy(0, 0, 48, 230));
    EXPECT_EQ(ScrollChrome::find({ frames[0] }).top, 0) << "one frame says nothing";
}

} // namespace

namespace {

// Lines that differ only between the stitcher's sampled pixels, like the numbers of a
// terminal's otherwise identical lines.
TEST(ScrollChromeTest, RepetitiveLinesAreNeitherTakenForRepeatsNorMisplaced)
{
    // Rows ten apart carry the same black bar at columns 20 to 49, so they match everywhere but
    // columns 1 to 10.
    QImage content(64, 600, QImage::Format_RGB32);
    content.fill(Qt::white);
    for (int y = 0; y < content.height(); ++y) {
        if (y % 10 < 7)
            std::fill_n(reinterpret_cast<QRgb*>(content.scanLine(y)) + 20, 30, qRgb(0, 0, 0));
        // Columns 1 to 10 write y in binary, black for a set bit, which keeps all 600 rows
        // distinct.
        for (int bit = 0; bit < 10; ++bit)
            content.setPixel(1 + bit, y, (y >> bit) & 1 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    }
    // Overlaps of 70, 70 and 60 rows; the last view ends at row 599, the page's end.
    const QList<QImage> frames { content.copy(0, 0, 64, 200), content.copy(0, 130, 64, 200),
        content.copy(0, 260, 64, 200), content.copy(0, 400, 64, 200) };
    EXPECT_FALSE(ScrollChrome::sameFrame(frames[0], frames[1]));
    EXPECT_TRUE(ScrollChrome::sameFrame(frames[2], content.copy(0, 260, 64, 200)));
    const std::optional<QImage> stitched = ScrollChrome::stitch(frames);
    ASSERT_TRUE(stitched);
    EXPECT_EQ(stitched->convertToFormat(QImage::Format_RGB32), content);
}

} // namespace

namespace {

// An overlay scroll bar that follows the content and fades, and a caret that blinks, change
// frames whose content agrees.
TEST(ScrollChromeTest, AMovingScrollBarAndABlinkingCaretNeitherHideTheOverlapNorTheEnd)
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
        // The track over columns 246 to 253 gets a shade per frame, and its thumb moves with
        // offset / 3, to row 43 at offset 130.
        painter.fillRect(QRect(246, 0, 8, 200), QColor(shade, shade, shade));
        painter.fillRect(QRect(247, offset / 3, 6, 60), Qt::darkGray);
        // The caret sits at page row 400, so it lands in the frame only at offsets 260 (frame row
        // 140) and 400 (frame row 0).
        if (caret)
            painter.fillRect(QRect(120, 400 - offset, 2, 16), Qt::black);
        return frame;
    };
    const QList<QImage> frames { view(0, 240, true), view(130, 200, false), view(260, 220, true),
        view(400, 230, false) };
    EXPECT_FALSE(ScrollChrome::sameFrame(frames[0], frames[1]));
    EXPECT_TRUE(ScrollChrome::sameFrame(frames[3], view(400, 250, true))) << "the end of the page";
    const std::optional<QImage> stitched = ScrollChrome::stitch(frames);
    ASSERT_TRUE(stitched);
    ASSERT_EQ(stitched->height(), content.height());
    // Stops left of the track at 246; page rows 407 to 409 are white at column 120, so this holds
    // only if the caret rows of the third frame are not kept.
    EXPECT_EQ(stitched->convertToFormat(QImage::Format_RGB32).copy(0, 0, 240, 600), content.copy(0, 0, 240, 600));
}

} // namespace
