/*
 * Tests of the X11 capture path on a real server. Pattern windows run in another process, and each
 * result is checked against their pattern pixel by pixel. The tests cover the content list and its
 * stacking order, full-display captures, area crops, and the exclusion of this process's own
 * windows. rawGrab serves as the screen as it really shows, so covered pixels can be told from
 * captured ones. Two tests use clients that answer Expose late, so the capture must wait for real
 * content.
 */
#include "X11CaptureFixture.h"

#include "Capture/WindowInfo.h"

#include <QPainter>
#include <QWidget>

namespace {

// The result points into content.windows, so the caller can compute its index. It stays valid only
// while that list is unchanged.
const WindowRecord* find(const ShareableContent& content, quint32 id)
{
    for (const WindowRecord& w : content.windows) {
        if (w.windowID == id)
            return &w;
    }
    return nullptr;
}

// A window of this process, filled with one colour.
class SolidWidget : public QWidget {
public:
    explicit SolidWidget(QColor colour)
        : m_colour(colour)
    {
        // Without a frame, the painted rect is exactly the geometry set later, so its centre is
        // known.
        setWindowFlag(Qt::FramelessWindowHint);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

using DisplayCaptureTest = X11CaptureFixture;

} // namespace

TEST_F(DisplayCaptureTest, ContentListsTheDisplayAndWindowsBackToFront)
{
    PatternWindow back({ 100, 100, 300, 200 }, 1, "Back");
    PatternWindow front({ 250, 150, 300, 200 }, 2, QString::fromUtf8("Front — ü"));
    // The fourth argument makes the popup override-redirect. Its layer must then be nonzero, and
    // it must be left out of the capturable list.
    PatternWindow popup({ 700, 100, 120, 120 }, 3, "Popup", true);
    ASSERT_TRUE(back.isShown() && front.isShown() && popup.isShown());

    const ShareableContent content = run(engine.shareableContent());
    ASSERT_EQ(content.displays.size(), 1);
    EXPECT_EQ(content.displays.first().displayID, primary().displayID);
    EXPECT_EQ(content.displays.first().frame, QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(content.displays.first().width, 1920);

    const WindowRecord* b = find(content, back.window());
    const WindowRecord* f = find(content, front.window());
    const WindowRecord* p = find(content, popup.window());
    ASSERT_TRUE(b && f && p);
    // Subtracting the list's start gives each window's index, and back must come before front.
    EXPECT_LT(b - content.windows.constData(), f - content.windows.constData()) << "the frontmost comes last";
    EXPECT_EQ(f->frame, QRectF(250, 150, 300, 200));
    EXPECT_EQ(f->title, QString::fromUtf8("Front — ü"));
    EXPECT_EQ(f->windowLayer, 0);
    EXPECT_TRUE(f->isOnScreen);
    ASSERT_TRUE(f->owningApplication);
    EXPECT_EQ(f->owningApplication->processID, front.processID());
    EXPECT_EQ(f->owningApplication->applicationName, "PatternWindow");
    EXPECT_NE(p->windowLayer, 0) << "override-redirect windows are not ordinary windows";

    // Process id 0 matches no pattern window, so no window is dropped for being this program's
    // own.
    const QList<WindowInfo> capturable = WindowInfo::capturableWindows(content, provider.screens(), 0);
    const auto listed = [&](quint32 id) {
        return std::any_of(capturable.begin(), capturable.end(), [&](const WindowInfo& w) { return w.id == id; });
    };
    EXPECT_TRUE(listed(back.window()));
    EXPECT_FALSE(listed(popup.window()));
}

TEST_F(DisplayCaptureTest, DisplayCaptureShowsOtherWindowsPixelExact)
{
    // Odd sizes and offsets catch any off-by-one in the crop or the scale.
    PatternWindow window({ 101, 77, 333, 211 }, 4, "Pattern");
    ASSERT_TRUE(window.isShown());
    const QImage image = run(service.captureFullScreen(primary()));
    ASSERT_EQ(image.size(), QSize(1920, 1080));
    EXPECT_EQ(window.mismatches(image), 0);
}

TEST_F(DisplayCaptureTest, OurOwnWindowsAreLeftOutOfDisplayCaptures)
{
    PatternWindow window({ 100, 100, 400, 300 }, 5, "Beneath");
    ASSERT_TRUE(window.isShown());
    SolidWidget ours(Qt::magenta);
    ours.setGeometry(180, 160, 200, 120);
    ours.show();
    const QPoint centre(280, 220);
    // Proof that the window is really on screen above the pattern.
    ASSERT_TRUE(waitFor([&] { return rawGrab().pixelColor(centre) == QColor(Qt::magenta); }));

    const ShareableContent content = run(engine.shareableContent());
    // The display filter must name at least this process among its excluded applications, or the
    // check that follows would be empty.
    ASSERT_FALSE(engine.displayFilter(content.displays.first(), content).excludedApplications.isEmpty());
    const QImage image = run(service.captureFullScreen(primary()));
    EXPECT_NE(image.pixelColor(centre), QColor(Qt::magenta));
    EXPECT_EQ(window.mismatches(image), 0) << "what our window covered is painted from the window beneath";
    EXPECT_EQ(rawGrab().pixelColor(centre), QColor(Qt::magenta)) << "the screen itself did not change";
}

TEST_F(DisplayCaptureTest, AreaCaptureCropsTheDisplay)
{
    PatternWindow window({ 300, 200, 200, 100 }, 6, "Area");
    ASSERT_TRUE(window.isShown());
    // Global points count up from the bottom: rows 200…299 from the top are y 780…880.
    const QImage image = run(service.captureArea(QRectF(300, 780, 200, 100), primary()));
    ASSERT_EQ(image.size(), QSize(200, 100));
    // imageOrigin (300, 200) maps the window's root rows and columns onto the cropped image.
    EXPECT_EQ(window.mismatches(image, QPoint(300, 200)), 0);
}

// Leaving our window out redirects the window beneath, whose client must then paint a new
// pixmap. A busy client answers late: until it does, the pixmap holds only its background.
TEST_F(DisplayCaptureTest, WhatOurWindowCoversComesFromAClientThatPaintsLateOnlyOnceItPainted)
{
    // late=300 makes the client answer each Expose 300 ms after it comes, showing backgroundPixel
    // until then.
    PatternWindow window({ 100, 100, 400, 300 }, 7, "Late", false, {}, 300);
    ASSERT_TRUE(window.isShown());
    SolidWidget ours(Qt::magenta);
    ours.setGeometry(180, 160, 200, 120);
    ours.show();
    ASSERT_TRUE(waitFor([&] { return rawGrab().pixelColor(280, 220) == QColor(Qt::magenta); }));

    // The area the user dragged over the window, 100…499 × 100…399 from the top.
    const QImage image = run(service.captureArea(QRectF(100, 680, 400, 300), primary()));
    ASSERT_EQ(image.size(), QSize(400, 300));
    EXPECT_EQ(window.mismatches(image, QPoint(100, 100)), 0) << "the client's pixels, not its background";
}

// A client that has not painted by the time the eraser gives up on it: its unpainted pixmap
// is never passed off as its content.
TEST_F(DisplayCaptureTest, AClientThatDoesNotPaintInTimeIsNeverShownAsItsBareBackground)
{
    // A 4000 ms delay outlasts the wait, so the covered part may be anything except the bare
    // background.
    PatternWindow window({ 100, 100, 400, 300 }, 8, "Stuck", false, {}, 4000);
    ASSERT_TRUE(window.isShown());
    SolidWidget ours(Qt::magenta);
    const QRect covered(180, 160, 200, 120);
    ours.setGeometry(covered);
    ours.show();
    ASSERT_TRUE(waitFor([&] { return rawGrab().pixelColor(covered.center()) == QColor(Qt::magenta); }));

    const QImage image = run(service.captureFullScreen(primary()));
    int bare = 0;
    for (int y = covered.top(); y <= covered.bottom(); ++y)
        for (int x = covered.left(); x <= covered.right(); ++x)
            bare += (image.pixel(x, y) & 0xffffffu) == backgroundPixel;
    EXPECT_EQ(bare, 0);
    // Rows 100…149 lie above the widget, which starts at 160, so they must match the pattern
    // exactly.
    EXPECT_EQ(window.mismatches(image, {}, QRect(100, 100, 400, 50)), 0) << "the uncovered part is as it shows";
}
