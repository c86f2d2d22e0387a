/*
 * Tests window capture on the fixture's Xvfb server. Each pattern window is found in the
 * capturable list built from fresh shareable content, captured through the service, and compared
 * pixel by pixel with its pattern. A window that closes after it was listed must fail with a
 * capture error. The cursor setting decides whether the pointer shows in a full-screen capture.
 */
#include "X11CaptureFixture.h"

#include "Capture/CaptureError.h"
#include "Capture/WindowInfo.h"

#include <QCursor>

namespace {

class WindowCaptureTest : public X11CaptureFixture {
protected:
    // Builds a fresh content list on every call and matches on window id. It returns nullopt when
    // the window is not capturable, which the callers' ASSERT_TRUE turns into a failure.
    std::optional<WindowInfo> info(quint32 id)
    {
        const ShareableContent content = run(engine.shareableContent());
        for (const WindowInfo& w : WindowInfo::capturableWindows(content, provider.screens(), 0)) {
            if (w.id == id)
                return w;
        }
        return std::nullopt;
    }
};

} // namespace

TEST_F(WindowCaptureTest, WindowCaptureGivesCoveredAndOffScreenPartsToo)
{
    PatternWindow covered({ 100, 100, 300, 200 }, 7, "Covered");
    PatternWindow cover({ 200, 150, 300, 200 }, 8, "Cover");
    PatternWindow edge({ 1800, 1000, 300, 200 }, 9, "Edge");
    // A busy client answers the redirect's Expose late: what was covered stays bare until then.
    PatternWindow late({ 600, 500, 300, 200 }, 11, "Late", false, {}, 300);
    ASSERT_TRUE(late.isShown());
    PatternWindow lateCover({ 700, 550, 300, 200 }, 12, "Late cover");
    ASSERT_TRUE(covered.isShown() && cover.isShown() && edge.isShown() && lateCover.isShown());

    // The three windows are cut off in different ways: covered is overlapped by cover, edge runs
    // past 1920 × 1080 to 2100 × 1200, and late is overlapped by lateCover. Each capture must
    // still be the full 300 × 200, matched against the pattern placed at the window's own top
    // left.
    for (const PatternWindow* window : { &covered, &edge, &late }) {
        const std::optional<WindowInfo> record = info(window->window());
        ASSERT_TRUE(record);
        const QImage image = run(service.captureWindow(*record));
        ASSERT_EQ(image.size(), QSize(300, 200));
        EXPECT_EQ(window->mismatches(image, window->rect().topLeft()), 0) << record->title.toStdString();
    }
    // Checks that capturing the covered windows did not restack them, because the screen still
    // shows cover on top.
    EXPECT_EQ(cover.mismatches(rawGrab()), 0) << "the screen still shows the covering window";
}

TEST_F(WindowCaptureTest, WindowThatClosedFailsWithTheWindowsError)
{
    auto window = std::make_unique<PatternWindow>(QRect(100, 100, 200, 200), 10, "Closing");
    ASSERT_TRUE(window->isShown());
    const std::optional<WindowInfo> record = info(window->window());
    ASSERT_TRUE(record);
    // The record was taken while the window existed, so the capture below is handed an id whose
    // window is gone.
    window.reset();
    try {
        run(service.captureWindow(*record));
        FAIL() << "a closed window cannot be captured";
    } catch (const CaptureError& error) {
        EXPECT_EQ(error.kind(), CaptureError::Kind::captureFailed);
        EXPECT_EQ(error.localizedDescription(), "Capture failed: The window is no longer available");
    }
}

TEST_F(WindowCaptureTest, PointerAppearsOnlyWhenAsked)
{
    const QPoint at(1500, 700);
    QCursor::setPos(at);
    // Waits until the pointer has actually moved, so the grabs below see it at the right place.
    ASSERT_TRUE(waitFor([&] { return QCursor::pos() == at; }));
    const QRect around(at - QPoint(20, 20), QSize(40, 40));
    const QImage without = rawGrab(false).copy(around);
    const QImage again = rawGrab(false).copy(around);
    const QImage with = rawGrab(true).copy(around);
    // Two grabs without the pointer must match. This shows the area is steady, so any difference
    // in the grab with the pointer comes from the pointer alone.
    EXPECT_EQ(without, again);
    EXPECT_NE(with, without);

    // The service reads the setting on each capture, so flipping it between calls changes what the
    // same full-screen capture contains.
    settings.setShowCursorInCaptures(true);
    EXPECT_NE(run(service.captureFullScreen(primary())).copy(around), without);
    settings.setShowCursorInCaptures(false);
    EXPECT_EQ(run(service.captureFullScreen(primary())).copy(around), without);
}
