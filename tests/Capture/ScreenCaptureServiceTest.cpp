/*
 * Tests of ScreenCaptureService over a fake backend that fills each capture with the colour kept
 * for its display or window id, or paints it with coordinateImage when that is set as the painter.
 * They cover composing all displays into one canvas, picking the active display, cropping an area
 * with y flipped from points to rows, and how missing displays and backend errors come out as
 * messages. The backend records every capture with its filter and configuration, and the tests
 * inspect these records.
 */
#include "CaptureFixture.h"

#include "Capture/CaptureError.h"

namespace {

// Every pixel tells where it came from: red and green carry x, blue carries y (mod 256).
QImage coordinateImage(const ContentFilter&, const StreamConfiguration& c)
{
    QImage image(c.width, c.height, QImage::Format_RGB32);
    for (int y = 0; y < c.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Writing a whole scan line of the RGB32 image directly is faster than setPixel. For x
        // 300, red is 44 and green is 1.
        for (int x = 0; x < c.width; ++x)
            line[x] = qRgb(x % 256, x / 256, y % 256);
    }
    return image;
}

// Reads the top-left pixel back to the point it was painted from: x is red + 256 × green, and y is
// known only mod 256. This is why the callers compare c.origin.y() % 256.
QPoint origin(const QImage& image)
{
    const QRgb p = image.pixel(0, 0);
    return QPoint(qRed(p) + 256 * qGreen(p), qBlue(p));
}

class ScreenCaptureServiceTest : public CaptureFixture {
protected:
    ScreenCaptureServiceTest()
    {
        // Ids 1 to 3 are display ids and 50 is the window id used below. The colour found in a
        // result tells which capture it came from.
        backend.colours = { { 1, Qt::red }, { 2, Qt::blue }, { 3, Qt::green }, { 50, Qt::yellow } };
    }
};

} // namespace

TEST_F(ScreenCaptureServiceTest, AllDisplaysAreComposedAtTheLargestScale)
{
    // At the largest scale 2, the canvas is (300 + 100) × 2 = 800 wide and max(200, 100) × 2 = 400
    // high. Display 2 is 100 points high at y 0, and y grows upwards, so it takes canvas rows
    // 200…399 at x 600…799. Rows above it stay transparent.
    setScreens({ FakeScreenProvider::screen(1, { 0, 0, 300, 200 }, 1.0),
        FakeScreenProvider::screen(2, { 300, 0, 100, 100 }, 2.0) });
    const QImage canvas = run(service.captureFullScreen(true));
    ASSERT_EQ(canvas.size(), QSize(800, 400));
    ASSERT_EQ(backend.captures().size(), 2);
    EXPECT_EQ(backend.captures()[0].configuration.width, 300) << "each display at its own pixel size";
    EXPECT_EQ(backend.captures()[1].configuration.width, 200);
    EXPECT_EQ(canvas.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(599, 399), QColor(Qt::red)) << "the scale-1 display is drawn doubled";
    EXPECT_EQ(canvas.pixelColor(600, 200), QColor(Qt::blue));
    EXPECT_EQ(canvas.pixelColor(799, 399), QColor(Qt::blue));
    EXPECT_EQ(qAlpha(canvas.pixel(600, 199)), 0) << "no display above the small one";
    EXPECT_EQ(qAlpha(canvas.pixel(799, 0)), 0);
}

TEST_F(ScreenCaptureServiceTest, DisplaysLeftOfAndBelowThePrimaryLandAtTheirPlace)
{
    // The union runs from x −50 to 100 and from y −100 to 100, giving 150 × 200. Display 3 lands
    // at columns 50…149, rows 0…99. Display 2 lands at columns 0…49, rows 100…199. The other two
    // quarters stay transparent.
    setScreens(
        { FakeScreenProvider::screen(3, { 0, 0, 100, 100 }), FakeScreenProvider::screen(2, { -50, -100, 50, 100 }) });
    const QImage canvas = run(service.captureFullScreen(true));
    ASSERT_EQ(canvas.size(), QSize(150, 200));
    EXPECT_EQ(canvas.pixelColor(50, 0), QColor(Qt::green));
    EXPECT_EQ(canvas.pixelColor(149, 99), QColor(Qt::green));
    EXPECT_EQ(canvas.pixelColor(0, 100), QColor(Qt::blue));
    EXPECT_EQ(canvas.pixelColor(49, 199), QColor(Qt::blue));
    EXPECT_EQ(qAlpha(canvas.pixel(10, 10)), 0);
    EXPECT_EQ(qAlpha(canvas.pixel(60, 150)), 0);
}

TEST_F(ScreenCaptureServiceTest, AllDisplaysWithOneScreenCapturesTheActiveDisplayWithoutACanvas)
{
    // With one screen there is no canvas. The display's own RGB32 image at scale 2 comes back,
    // after a single content query.
    setScreens({ FakeScreenProvider::screen(1, { 0, 0, 1440, 900 }, 2.0) });
    screens.setPointerLocation({ 10, 10 });
    const QImage image = run(service.captureFullScreen(true));
    EXPECT_EQ(image.size(), QSize(2880, 1800));
    EXPECT_EQ(image.format(), QImage::Format_RGB32) << "the display's own image, not a composed canvas";
    EXPECT_EQ(backend.contentQueries(), 1);
}

TEST_F(ScreenCaptureServiceTest, FullScreenCapturesTheActiveDisplayWithoutOurWindowsAndWithTheCursorSetting)
{
    setScreens({ FakeScreenProvider::screen(1, { 0, 0, 1440, 900 }),
        FakeScreenProvider::screen(2, { 1440, 0, 1920, 1080 }, 2.0) });
    // Only the record with process id 5 must end up in excludedApplications, so the filter leaves
    // out this program's windows and keeps the others.
    backend.content.applications = { ApplicationRecord { 5, "BrimlowDesktop", "com.norvane.BrimlowDesktop" },
        ApplicationRecord { 6, "Other", "org.example" } };
    // The pointer on screen 2 makes it active, and scale 2 gives 3840 × 2160. The second call
    // names screen 1 explicitly, so the pointer no longer matters.
    screens.setPointerLocation({ 1500, 500 });
    settings.setShowCursorInCaptures(true);
    const QImage image = run(service.captureFullScreen(false));
    EXPECT_EQ(image.size(), QSize(3840, 2160));
    const FakeScreenCaptureBackend::Capture capture = backend.captures().first();
    EXPECT_EQ(capture.filter.display.displayID, 2u);
    ASSERT_EQ(capture.filter.excludedApplications.size(), 1);
    EXPECT_EQ(capture.filter.excludedApplications.first().processID, 5);
    EXPECT_TRUE(capture.configuration.showsCursor);

    settings.setShowCursorInCaptures(false);
    run(service.captureFullScreen(FakeScreenProvider::screen(1, { 0, 0, 1440, 900 })));
    EXPECT_EQ(backend.captures().last().filter.display.displayID, 1u);
    EXPECT_FALSE(backend.captures().last().configuration.showsCursor);
}

TEST_F(ScreenCaptureServiceTest, AreaCropFollowsTheScreensFrameAndScale)
{
    // A 1440 × 900 screen at scale 2 is 2880 × 1800 pixels, and rows are counted from the top. For
    // example, rect (100, 700, 200, 100) has its top at y 800, so its first row is (900 − 800) × 2
    // = 200 and its first column is 200.
    const ScreenInfo screen = FakeScreenProvider::screen(1, { 0, 0, 1440, 900 }, 2.0);
    setScreens({ screen });
    backend.painter = coordinateImage;
    const QString tooSmall = "The selected area is too small";
    const struct {
        const char* what;
        QRectF rect;
        QSize size;
        QPoint origin;
        QString error;
    } cases[] = {
        { "rows counted from the top", { 100, 700, 200, 100 }, { 400, 200 }, { 200, 200 }, {} },
        { "2.5 points at scale 2 is 5 pixels", { 10, 10, 2.5, 2.5 }, { 5, 5 }, { 20, 1775 }, {} },
        { "4 pixels is too small", { 10, 10, 2, 2 }, {}, {}, tooSmall },
        { "4 pixels high is too small", { 10, 10, 100, 2 }, {}, {}, tooSmall },
        { "half off the screen keeps the half on it", { -100, 100, 200, 100 }, { 200, 200 }, { 0, 1400 }, {} },
        { "wholly off the screen", { 2000, 100, 100, 100 }, {}, {}, tooSmall },
        { "fractions widen to whole pixels", { 10.25, 10, 10, 10 }, { 21, 20 }, { 20, 1760 }, {} },
    };
    for (const auto& c : cases) {
        if (!c.error.isEmpty()) {
            // failure runs the task and gives back its error message. No image is checked in that
            // case.
            EXPECT_EQ(failure<QImage>([&] { return service.captureArea(c.rect, screen); }), c.error) << c.what;
            continue;
        }
        const QImage image = run(service.captureArea(c.rect, screen));
        EXPECT_EQ(image.size(), c.size) << c.what;
        EXPECT_EQ(origin(image), QPoint(c.origin.x(), c.origin.y() % 256)) << c.what;
    }
}

TEST_F(ScreenCaptureServiceTest, AreaOnASecondScreenIsCroppedFromThatDisplay)
{
    // The second screen's top is −180 + 1080 = 900. The area's top is 800 + 50 = 850, so it starts
    // at row 50 and column 1500 − 1440 = 60.
    const ScreenInfo second = FakeScreenProvider::screen(2, { 1440, -180, 1920, 1080 });
    setScreens({ FakeScreenProvider::screen(1, { 0, 0, 1440, 900 }), second });
    backend.painter = coordinateImage;
    const QImage image = run(service.captureArea({ 1500, 800, 100, 50 }, second));
    EXPECT_EQ(backend.captures().first().filter.display.displayID, 2u);
    EXPECT_EQ(image.size(), QSize(100, 50));
    EXPECT_EQ(origin(image), QPoint(60, (900 - 850) % 256));
}

TEST_F(ScreenCaptureServiceTest, MissingDisplaysFailWithDisplayNotFound)
{
    const QString notFound = "No display matches the selected area (a display may have been disconnected)";
    const ScreenInfo one = FakeScreenProvider::screen(1, { 0, 0, 100, 100 });
    const ScreenInfo two = FakeScreenProvider::screen(2, { 100, 0, 100, 100 });
    setScreens({ one, two });
    // The coordinator still lists screen two, but the backend's content no longer has that
    // display. Each route that needs it must fail with the same message.
    backend.content.displays.removeLast(); // disconnected between the screen list and the query
    ScreenInfo withoutID = one;
    withoutID.displayID.reset();

    EXPECT_EQ(failure<QImage>([&] { return service.captureFullScreen(two); }), notFound);
    EXPECT_EQ(failure<QImage>([&] { return service.captureFullScreen(withoutID); }), notFound);
    EXPECT_EQ(failure<QImage>([&] { return service.captureArea({ 110, 10, 50, 50 }, two); }), notFound);
    const int before = backend.captures().size();
    // The composed capture takes display one and then fails on the missing display, so exactly one
    // more capture is recorded.
    EXPECT_EQ(failure<QImage>([&] { return service.captureFullScreen(true); }), notFound);
    EXPECT_EQ(backend.captures().size(), before + 1) << "the first display was captured, then it stopped";

    screens.setScreens({});
    EXPECT_EQ(failure<QImage>([&] { return service.captureFullScreen(false); }), notFound);
}

TEST_F(ScreenCaptureServiceTest, ErrorsOfTheQueryAndTheScreenshotPassOn)
{
    setScreens({ FakeScreenProvider::screen(1, { 0, 0, 100, 100 }) });
    // A content query error passes through unchanged, and no capture is tried. A screenshot error
    // comes back prefixed with "Capture failed: ".
    backend.contentError = AppError("Could not connect to the X server");
    EXPECT_EQ(failure<QImage>([&] { return service.captureFullScreen(false); }), "Could not connect to the X server");
    EXPECT_TRUE(backend.captures().isEmpty());
    backend.contentError.reset();
    backend.captureError = AppError("The connection to the X server was lost");
    EXPECT_EQ(failure<QImage>([&] { return service.captureFullScreen(true); }),
        "Capture failed: The connection to the X server was lost");
}

TEST_F(ScreenCaptureServiceTest, WindowIsCapturedAtTheScaleOfTheScreenHoldingItsCentre)
{
    setScreens({ FakeScreenProvider::screen(1, { 0, 0, 1440, 900 }),
        FakeScreenProvider::screen(2, { 1440, 0, 1920, 1080 }, 2.0) });
    WindowInfo window;
    window.id = 50;
    window.window.windowID = 50;
    // The centre x is 1500, which is on screen 2 at scale 2. So the size is 800 × 600.5, and the
    // height rounds up to 601. The window is captured by its id without a content query.
    window.frame = QRectF(1300, 100, 400, 300.25); // centre on the right screen
    settings.setShowCursorInCaptures(true);
    const QImage image = run(service.captureWindow(window));
    EXPECT_EQ(image.size(), QSize(800, 601));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::yellow));
    EXPECT_EQ(backend.contentQueries(), 0);
    const FakeScreenCaptureBackend::Capture capture = backend.captures().first();
    EXPECT_EQ(capture.filter.kind, ContentFilter::Kind::window);
    EXPECT_EQ(capture.filter.window->windowID, 50u);
    EXPECT_TRUE(capture.configuration.showsCursor);

    // With the centre off every screen, the pointer at (10, 10) makes screen 1, at scale 1, the
    // active one, giving 100 × 100.
    window.frame = QRectF(-900, -900, 100, 100); // off every screen: the active one decides
    screens.setPointerLocation({ 10, 10 });
    EXPECT_EQ(run(service.captureWindow(window)).size(), QSize(100, 100));
}
