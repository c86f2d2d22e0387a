#include "PatternWindow.h"
#include "support/AwaitTask.h"
#include "support/WaitFor.h"
#include "support/XTestDriver.h"

#include "Capture/OverlayWindow.h"
#include "Capture/ScreenCaptureService.h"
#include "Capture/SelectionOverlayController.h"

#include <QApplication>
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

    XTestDriver x;
    const uint32_t pid = uint32_t(QCoreApplication::applicationPid());
};

} // namespace

TEST_F(InteractiveCaptureTest, AnAreaOverAClientThatRepaintsLateHoldsItsPixelsNotItsBackground)
{
    PatternWindow window({ 200, 200, 800, 600 }, 21, "Late", false, {}, 300);
    ASSERT_TRUE(window.isShown());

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
    EXPECT_EQ(window.mismatches(image, QPoint(300, 300), QRect(300, 300, 400, 200)), 0);
}
