/*
 * X11 tests that split the server's one screen into two RandR monitors with the xrandr tool, then
 * check screens, content and captures across the seam. They also check the failure paths: a server
 * that exits, a display id that does not exist, and an empty 32-bit property. The fixture's
 * destructor removes the monitors and waits until the provider reports one screen again, so later
 * tests start with a single screen.
 */
#include "X11CaptureFixture.h"

#include "Capture/CaptureError.h"
#include "platform/linux/XcbConnection.h"
#include "support/XvfbServer.h"

#include <QProcess>

namespace {

bool xrandr(const QStringList& args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("xrandr", args);
    // True only if xrandr ended within 10 s with exit code 0. A timeout counts as failure.
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

class MonitorsAndFailuresTest : public X11CaptureFixture {
protected:
    // Runs after each test. Deleting a monitor that was never set makes xrandr fail, which is
    // ignored here.
    ~MonitorsAndFailuresTest() override
    {
        xrandr({ "--delmonitor", "LEFT" });
        xrandr({ "--delmonitor", "RIGHT" });
        waitFor([&] { return provider.screens().size() == 1; });
    }
};

} // namespace

TEST_F(MonitorsAndFailuresTest, TwoMonitorsOnOneServerGiveTwoScreensAndOneComposedImage)
{
    // The window spans x 860…1059, across the seam at 960, so the composed image must join the
    // halves without a gap.
    PatternWindow across({ 860, 300, 200, 150 }, 11, "Across");
    ASSERT_TRUE(across.isShown());
    // Each monitor is 960 × 1080 pixels, with its millimetre size after each slash, and placed at
    // x 0 and x 960.
    ASSERT_TRUE(xrandr({ "--setmonitor", "LEFT", "960/254x1080/286+0+0", "screen" }));
    ASSERT_TRUE(xrandr({ "--setmonitor", "RIGHT", "960/254x1080/286+960+0", "none" }));
    ASSERT_TRUE(waitFor([&] { return provider.screens().size() == 2; }));

    const QList<ScreenInfo> screens = provider.screens();
    const ShareableContent content = run(engine.shareableContent());
    ASSERT_EQ(content.displays.size(), 2);
    // Each screen must map to a content display of the same size, matched by display id.
    for (const ScreenInfo& screen : screens) {
        ASSERT_TRUE(screen.displayID);
        const auto display = std::find_if(content.displays.begin(), content.displays.end(),
            [&](const DisplayRecord& d) { return d.displayID == *screen.displayID; });
        ASSERT_NE(display, content.displays.end()) << screen.localizedName.toStdString();
        EXPECT_EQ(display->frame.size(), screen.frame.size());
        EXPECT_EQ(screen.frame.height(), 1080);
    }
    EXPECT_NE(screens[0].displayID, screens[1].displayID);
    EXPECT_EQ(coordinator.screens().size(), 2) << "the coordinator followed the change";

    const QImage composed = run(service.captureFullScreen(true));
    ASSERT_EQ(composed.size(), QSize(1920, 1080));
    EXPECT_EQ(across.mismatches(composed), 0) << "both halves meet at the seam";

    const auto right
        = std::find_if(screens.begin(), screens.end(), [](const ScreenInfo& s) { return s.localizedName == "RIGHT"; });
    ASSERT_NE(right, screens.end());
    // The right monitor alone is 960 × 1080. Image column 0 is root x 960, so only the window's
    // part from 960 to 1059 is checked.
    const QImage half = run(service.captureFullScreen(*right));
    ASSERT_EQ(half.size(), QSize(960, 1080));
    EXPECT_EQ(across.mismatches(half, QPoint(960, 0), QRect(960, 300, 100, 150)), 0);
}

TEST_F(MonitorsAndFailuresTest, ServerThatGoesAwayGivesErrorsNotCrashes)
{
    // A separate 640 × 480 server gives a backend whose server can be stopped without touching the
    // test's own display.
    auto server = std::make_unique<XvfbServer>(640, 480);
    ASSERT_TRUE(server->isRunning());
    XcbScreenCaptureBackend remote(server->display().toLocal8Bit());
    CaptureEngine remoteEngine(remote);
    EXPECT_TRUE(remote.preflightAccess());
    const ShareableContent content = run(remoteEngine.shareableContent());
    ASSERT_EQ(content.displays.size(), 1);
    const ContentFilter filter = ContentFilter::forDisplay(content.displays.first(), {});
    EXPECT_EQ(run(remoteEngine.screenshot(filter, 640, 480, true)).size(), QSize(640, 480));

    // Once the server is gone, the preflight check fails. The content query throws AppError, and a
    // screenshot throws a CaptureError of kind noScreenPermission.
    server.reset();
    EXPECT_FALSE(remote.preflightAccess());
    EXPECT_THROW(run(remoteEngine.shareableContent()), AppError);
    try {
        run(remoteEngine.screenshot(filter, 640, 480, false));
        FAIL() << "a capture without a server must fail";
    } catch (const CaptureError& error) {
        EXPECT_EQ(error.kind(), CaptureError::Kind::noScreenPermission);
    }
}

TEST_F(MonitorsAndFailuresTest, DisplayThatVanishedBeforeTheCaptureFails)
{
    const ShareableContent content = run(engine.shareableContent());
    DisplayRecord gone = content.displays.first();
    // Adding 1000 gives an id the server does not have, while the rest of the record stays valid.
    gone.displayID += 1000;
    try {
        run(engine.screenshot(ContentFilter::forDisplay(gone, {}), 100, 100, false));
        FAIL() << "a display that is gone cannot be captured";
    } catch (const CaptureError& error) {
        EXPECT_EQ(error.localizedDescription(), "Capture failed: The display is no longer connected");
    }
}

// A window may carry a 32-bit property with no values at all; reading it is an empty list,
// not a copy into nothing (which UndefinedBehaviorSanitizer stops in the sanitizer build).
TEST(XcbConnectionProperties, AnEmpty32BitPropertyReadsAsNoValues)
{
    XcbConnection connection;
    ASSERT_TRUE(connection.isConnected());
    xcb_connection_t* c = connection.get();
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, connection.root(), 0, 0, 10, 10, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t property = connection.atom("_BRIMLOW_TEST_EMPTY");
    // Format 32 with zero elements and no data sets a property that exists but holds no values.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_CARDINAL, 32, 0, nullptr);
    connection.sync();
    // Both readers must report nothing: an empty list, and no single value.
    EXPECT_TRUE(connection.cardinals(window, property, XCB_ATOM_CARDINAL).empty());
    EXPECT_EQ(connection.cardinal(window, property), std::nullopt);
    // The window is destroyed and synced so it does not outlive the test on the shared server.
    xcb_destroy_window(c, window);
    connection.sync();
}
