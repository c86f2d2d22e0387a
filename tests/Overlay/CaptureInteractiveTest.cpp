/*
 * Tests interactive and full-screen capture through the screen capture service while the selection
 * overlay is up, using the fixture's fake screens, backend and window system. The backend paints
 * display 1 red and display 10 green, so a sampled pixel shows which screen an image came from.
 * The backend's capture list shows whether a screen was read at all.
 */
#include "OverlayFixture.h"

#include "base/AppError.h"

namespace {

class CaptureInteractiveTest : public OverlayFixture {
protected:
    CaptureInteractiveTest() { backend.colours = { { 1, Qt::red }, { 10, Qt::green } }; }

    // Starts the capture, waits until an overlay is visible so input has a target, runs the action
    // and returns the still-running task for settle().
    template <typename Act> QCoro::Task<QImage> interact(Act act)
    {
        QCoro::Task<QImage> task = service.captureInteractive();
        EXPECT_TRUE(waitFor([&] { return !visibleOverlays().isEmpty(); }));
        act();
        return task;
    }
};

} // namespace

TEST_F(CaptureInteractiveTest, AnAreaIsCutFromItsScreenOnceTheOverlayHasGone)
{
    // Dragging from (100, 700) to (300, 600) in points spans 200 × 100. Its first pixel is red
    // because the area lies on display 1.
    QCoro::Task<QImage> task = interact([&] { drag({ 100, 700 }, { 300, 600 }); });
    const QImage image = settle(task);
    EXPECT_EQ(image.size(), QSize(200, 100));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::red));
    ASSERT_EQ(backend.captures().size(), 1);
    EXPECT_EQ(backend.captures()[0].filter.display.displayID, 1u);
    // The last logged window-system step is a wait, so the area is read only after the overlay has
    // gone.
    EXPECT_EQ(windowSystem.log.last(), "wait");
}

TEST_F(CaptureInteractiveTest, ACancelledSelectionThrowsCancellationAndCapturesNothing)
{
    // Escape reaches the overlay's view the way a real key press would.
    QCoro::Task<QImage> task = interact([&] { pressKey(Qt::Key_Escape); });
    EXPECT_THROW(settle(task), CancellationError);
    EXPECT_TRUE(backend.captures().isEmpty());
}

// A capture taken while the overlay is up (a second shortcut, a timer) finds our overlay
// over the screen; without a compositor the overlay holds the only copy of what it covers.
TEST_F(CaptureInteractiveTest, AFullScreenCaptureWhileTheOverlayIsUpIsTheOverlaysCopyOfTheScreen)
{
    // A 500 × 400 point screen at scale 2 gives 1000 × 800 pixels, the same size as the primary
    // screen.
    setScreens({ FakeScreenProvider::screen(1, { 0, 0, 1000, 800 }),
        FakeScreenProvider::screen(10, { 1000, 0, 500, 400 }, 2.0) });
    // Samples every seventh pixel in both directions, enough to catch a region of the wrong
    // colour.
    const auto allOf = [](const QImage& image, const QColor& colour) {
        for (int y = 0; y < image.height(); y += 7) {
            for (int x = 0; x < image.width(); x += 7) {
                if (image.pixelColor(x, y) != colour)
                    return false;
            }
        }
        return true;
    };
    for (const bool compositor : { false, true }) {
        SCOPED_TRACE(compositor ? "under a compositor" : "without a compositor");
        windowSystem.compositor = compositor;
        const qsizetype before = backend.captures().size();
        // An area selection keeps the overlay up while both full-screen captures run.
        QCoro::Task<SelectionOutcome> selection = start(SelectionMode::area);
        QCoro::Task<QImage> whole = service.captureFullScreen(false);
        const QImage image = settle(whole);
        QCoro::Task<QImage> other = service.captureFullScreen(screens.screens().at(1));
        const QImage second = settle(other);
        EXPECT_EQ(image.size(), QSize(1000, 800));
        EXPECT_EQ(second.size(), QSize(1000, 800)) << "the scale-2 screen in its own pixels";
        if (compositor) {
            // The overlay is translucent and holds nothing: the screen is captured as usual.
            EXPECT_EQ(backend.captures().size(), before + 2);
            EXPECT_TRUE(allOf(image, Qt::red));
            EXPECT_TRUE(allOf(second, Qt::green));
        } else {
            EXPECT_EQ(backend.captures().size(), before) << "nothing is captured from the covered screen";
            EXPECT_TRUE(allOf(image, windowSystem.screenColour));
            EXPECT_TRUE(allOf(second, windowSystem.screenColour));
            // The overlay's copy has ratio 1, although the screen has scale 2.
            EXPECT_EQ(second.devicePixelRatio(), 1.0);
        }
        // A right click cancels the selection, so the overlay is down before the next pass.
        controller.handleRightClick();
        EXPECT_TRUE(settle(selection).isCancelled());
    }

    // Once the overlay has gone, its copy is old: captures come from the screen again.
    windowSystem.compositor = false;
    // With no overlay up, even without a compositor, the capture reads display 1 again.
    QCoro::Task<QImage> after = service.captureFullScreen(false);
    EXPECT_TRUE(allOf(settle(after), Qt::red));
}
