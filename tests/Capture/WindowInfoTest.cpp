/*
 * Tests of WindowInfo::make and capturableWindows. make turns a backend window record into a
 * capturable window or nothing. capturableWindows applies make to a whole content list. make takes
 * the record, this program's process id and a screen height, and uses the height to turn top-down
 * frames into global points with y up. capturableWindows takes that height from the first screen
 * it is given.
 */
#include "Capture/WindowInfo.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr qint32 ownPID = 4242;

// By default the record is at layer 0, owned by process 77 and titled "Doc". Each case changes one
// thing.
WindowRecord window(quint32 id, QRectF frame, qint32 pid = 77, int layer = 0, std::optional<QString> title = "Doc")
{
    WindowRecord w;
    w.windowID = id;
    w.frame = frame;
    w.windowLayer = layer;
    w.title = std::move(title);
    w.owningApplication = ApplicationRecord { pid, "Editor", "org.example.editor" };
    return w;
}

} // namespace

TEST(WindowInfoTest, OnlyOrdinaryWindowsOfOtherApplicationsOver40PointsAreCapturable)
{
    // Every width and height must be above 40 points. The layer-20 and the very negative layer are
    // refused, as are this program's own process, a missing owner, and null or infinite frames.
    const double inf = std::numeric_limits<double>::infinity();
    WindowRecord ownerless = window(9, { 0, 0, 300, 300 });
    ownerless.owningApplication.reset();
    const struct {
        const char* what;
        WindowRecord record;
        bool capturable;
    } cases[] = {
        { "ordinary", window(1, { 0, 0, 300, 200 }), true },
        { "40 wide", window(2, { 0, 0, 40, 200 }), false },
        { "40 high", window(3, { 0, 0, 200, 40 }), false },
        { "40.5 by 41", window(4, { 0, 0, 40.5, 41 }), true },
        { "panel layer", window(5, { 0, 0, 300, 200 }, 77, 20), false },
        { "desktop layer", window(6, { 0, 0, 300, 200 }, 77, -2147483628), false },
        { "own window", window(7, { 0, 0, 300, 200 }, ownPID), false },
        { "no owner", ownerless, false },
        { "null frame", window(10, QRectF()), false },
        { "infinite origin", window(11, { inf, inf, 0, 0 }), false },
        { "infinite size", window(12, { 0, 0, inf, inf }), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowInfo::make(c.record, ownPID, 1080).has_value(), c.capturable) << c.what;
}

TEST(WindowInfoTest, FrameIsConvertedToGlobalPointsWithYUp)
{
    // The y-up origin is 1080 − 100 − 300 = 680. Width and height are kept.
    const std::optional<WindowInfo> info = WindowInfo::make(window(1, { 50, 100, 400, 300 }), ownPID, 1080);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->frame, QRectF(50, 680, 400, 300));
    EXPECT_EQ(info->id, 1u);
    EXPECT_EQ(info->processID, 77);
    EXPECT_EQ(info->appName, "Editor");
    EXPECT_EQ(info->window.windowID, 1u);
}

TEST(WindowInfoTest, SummaryNamesApplicationAndTitle)
{
    // A missing title becomes an empty string. The summary then uses a placeholder, while an empty
    // app name is kept as it is.
    WindowInfo info = *WindowInfo::make(window(1, { 0, 0, 300, 200 }, 77, 0, std::nullopt), ownPID, 1080);
    EXPECT_EQ(info.title, "");
    EXPECT_EQ(info.summary(), QString::fromUtf8("Editor — (untitled window)"));
    info.title = "Notes";
    EXPECT_EQ(info.summary(), QString::fromUtf8("Editor — Notes"));
    info.appName = "";
    EXPECT_EQ(info.summary(), QString::fromUtf8(" — Notes"));
}

TEST(WindowInfoTest, CapturableWindowsKeepTheListOrderAndUseThePrimaryScreensHeight)
{
    ShareableContent content;
    content.windows = { window(3, { 0, 0, 300, 200 }), window(1, { 0, 0, 10, 10 }), window(2, { 0, 100, 300, 200 }) };
    ScreenInfo primary;
    primary.frame = QRectF(0, 0, 1440, 900);
    ScreenInfo second;
    second.frame = QRectF(1440, 0, 1920, 1200);
    // The first screen counts as primary, so window 2 at y 100, 200 high, goes to 900 − 100 − 200
    // = 600. Window 1 is 10 × 10 and is dropped. The order of the rest is kept.
    const QList<WindowInfo> list = WindowInfo::capturableWindows(content, { primary, second }, ownPID);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].id, 3u);
    EXPECT_EQ(list[1].id, 2u);
    EXPECT_EQ(list[1].frame.y(), 900 - 300);
    // Equality compares ids only, so a different frame and screen height still compare equal.
    EXPECT_EQ(list[0], *WindowInfo::make(window(3, { 5, 5, 50, 50 }), ownPID, 10)) << "records compare by id";
}
