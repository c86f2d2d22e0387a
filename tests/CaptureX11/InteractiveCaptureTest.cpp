#include "PatternWindow.h"
#include "support/AwaitTask.h"
#include "support/WaitFor.h"
#include "support/XTestDriver.h"

#include "Capture/OverlayWindow.h"
#include "Capture/ScreenCaptureService.h"
#include "Capture/SelectionOverlayController.h"
#include "platform/linux/XcbConnection.h"

#include <QApplication>
#include <QProcess>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// The whole way of Ctrl+Shift+2 and a drag, with the program's own overlay, on a server
// without a compositor: the overlay covers the screen opaquely, and what it covered must be
// painted again by the windows beneath before the area is read.
class InteractiveCaptureTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(x.isConnected()); }
    void TearDown() override
    {
        SelectionOverlayController::shared().handleRightClick();
        EXPECT_TRUE(waitFor([&] { return x.mappedOverlays(pid) == 0; }));
    }

    // Once the overlay is up and holds the keyboard focus.
    bool overlayReady()
    {
        return waitFor([&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (qobject_cast<OverlayWindow*>(widget) && widget->isVisible()
                    && widget->windowHandle() == QGuiApplication::focusWindow())
                    return x.mappedOverlays(pid) == 1;
            }
            return false;
        });
    }

    // Where the window's top-left corner is on the root.
    static QPoint placement(xcb_window_t window)
    {
        XcbConnection connection;
        xcb_connection_t* c = connection.get();
        XcbReply<xcb_translate_coordinates_reply_t> at(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, connection.root(), 0, 0), nullptr));
        return at ? QPoint(at->dst_x, at->dst_y) : QPoint();
    }

    XTestDriver x;
    const uint32_t pid = uint32_t(QCoreApplication::applicationPid());
};

} // namespace

// With and without a window manager: openbox redraws the frames' decorations as the focus
// comes back from the overlay, which is no answer from the client inside.
class InteractiveCaptureTableTest : public InteractiveCaptureTest, public ::testing::WithParamInterface<bool> { };

TEST_P(InteractiveCaptureTableTest, AnAreaOverAClientThatRepaintsLateHoldsItsPixelsNotItsBackground)
{
    QProcess openbox;
    if (GetParam()) {
        openbox.start("openbox", { "--sm-disable" });
        ASSERT_TRUE(x.windowManagerRuns(10000));
    }
    {
        PatternWindow window({ 200, 200, 800, 600 }, 21, "Late", false, {}, 300);
        ASSERT_TRUE(window.isShown());
        // Under openbox the client sits in a frame, placed where it asked to be.
        QCoro::Task<QImage> task = ScreenCaptureService::shared().captureInteractive();
        ASSERT_TRUE(overlayReady());
        x.move({ 300, 300 });
        x.press();
        x.move({ 500, 400 });
        x.move({ 700, 500 });
        x.release();
        if (!waitFor([&] { return task.isReady(); }))
            SelectionOverlayController::shared().handleRightClick();
        const QImage image = AwaitTask::result(std::move(task));

        ASSERT_EQ(image.size(), QSize(400, 200));
        // A window manager may have placed the client a little off where it asked to be.
        const QPoint moved = window.rect().topLeft() - placement(window.window());
        EXPECT_EQ(window.mismatches(image, QPoint(300, 300) + moved, QRect(300, 300, 400, 200).translated(moved)), 0);
    }
    openbox.terminate();
    openbox.waitForFinished(5000);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, InteractiveCaptureTableTest, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return std::string(info.param ? "Openbox" : "None"); });
