/*
 * Runs the selection overlay on a live X server with synthetic pointer and key input, checking
 * both the outcomes and the pixels the server shows. Each test drives the shared controller and
 * waits through overlayReady() until a visible overlay holds the focus and the expected number of
 * overlays is mapped. It then reads the screen with grabs compared to within two levels per
 * channel. Global coordinates count y upward, so root rectangles come back flipped against the
 * 1080-pixel height. Helpers start openbox, xcompmgr or a two-monitor xrandr split for one test
 * and undo them in destructors, and TearDown ends any selection and closes the windows opened.
 */
#include "Overlay/LiveOverlayWindows.h"
#include "support/WaitFor.h"
#include "support/XTestDriver.h"

#include "Capture/DisplayCoordinator.h"
#include "Capture/OverlaySelectionView.h"
#include "Capture/OverlayWindow.h"
#include "Capture/ScreenCaptureService.h"
#include "Capture/SelectionOverlayController.h"
#include "base/AppError.h"
#include "platform/OverlayWindowSystem.h"
#include "platform/linux/XcbConnection.h"

#include "support/AwaitTask.h"

#include <QApplication>
#include <QBoxLayout>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QWindow>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <functional>

namespace {

// A compositor for the length of a test; stopped however the test ends.
struct Compositor {
    // Starts without waiting; each test calls waitForStarted() on the process itself.
    explicit Compositor(const QString& program) { process.start(program, {}); }
    ~Compositor()
    {
        // Asks politely first and kills only after five seconds without an exit.
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
    }
    QProcess process;
};

// openbox for the length of a test; stopped however the test ends.
struct WindowManager {
    WindowManager() { process.start(QStringLiteral("openbox"), { "--sm-disable" }); }
    ~WindowManager()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
    }
    // False when openbox cannot be started, which the tests treat as its not being installed.
    bool started() { return process.waitForStarted(); }
    QProcess process;
};

// The X keysym of the Escape key, used with tapKey().
constexpr uint32_t XK_Escape = 0xff1b;
// The test server is 1920 × 1080 pixels at scale 1: global y = 1080 − root y.
constexpr double screenHeight = 1080;

class SelectionOverlayX11Test : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(x.isConnected()); }

    void TearDown() override
    {
        // The controller is shared by every test, so a selection left running by a failed
        // assertion is cancelled here.
        controller.handleRightClick();
        for (xcb_window_t window : windows)
            x.closeWindow(window);
        // Waits until no overlay window of this process is mapped, so the next test starts on a
        // bare screen.
        EXPECT_TRUE(waitFor([&] { return x.mappedOverlays(pid) == 0; }));
    }

    // The task's result, waiting at most a while: a selection that never ends fails the
    // test (and is ended) rather than hanging it.
    template <typename T> T settle(QCoro::Task<T>& task)
    {
        if (!waitFor([&] { return task.isReady(); })) {
            ADD_FAILURE() << "the selection did not end";
            // Right-clicking ends the selection before its result is read below.
            controller.handleRightClick();
        }
        return AwaitTask::result(std::move(task));
    }

    // Once the overlay is on every screen and holds the keyboard focus.
    bool overlayReady(int screens = 1)
    {
        return waitFor([&] {
            QWindow* focus = QGuiApplication::focusWindow();
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                // Only a visible overlay holding the focus counts, and then the mapped count must
                // equal `screens` exactly, so a stray extra overlay also fails.
                if (qobject_cast<OverlayWindow*>(widget) && widget->isVisible() && widget->windowHandle() == focus)
                    return x.mappedOverlays(pid) == screens;
            }
            return false;
        });
    }

    static bool xrandr(const QStringList& args)
    {
        QProcess process;
        // Output is merged and never read; success means finishing within ten seconds with exit
        // code 0.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("xrandr"), args);
        return process.waitForFinished(10000) && process.exitCode() == 0;
    }

    // Two monitors, LEFT and RIGHT, of 960 px each; a MonitorSplit made first undoes the split.
    static bool splitIntoTwoMonitors()
    {
        // Each geometry is width/mm x height/mm + x + y in xrandr's form, so LEFT covers root x
        // 0–959 and RIGHT 960–1919. The split counts only once the coordinator reports two
        // screens.
        return xrandr({ "--setmonitor", "LEFT", "960/254x1080/286+0+0", "screen" })
            && xrandr({ "--setmonitor", "RIGHT", "960/254x1080/286+960+0", "none" })
            && waitFor([] { return DisplayCoordinator::shared().screens().size() == 2; });
    }

    // Declared before the split is made, so a failed assertion still deletes both monitors.
    struct MonitorSplit {
        ~MonitorSplit()
        {
            xrandr({ "--delmonitor", "LEFT" });
            xrandr({ "--delmonitor", "RIGHT" });
            // Waits for a single screen again, so later tests see the whole root as one.
            waitFor([] { return DisplayCoordinator::shared().screens().size() == 1; });
        }
    };

    // Once the screen shows `colour` at `root`.
    bool pixelIs(QPoint root, QColor colour)
    {
        const QColor shown = x.grab(QRect(root, QSize(1, 1))).pixelColor(0, 0);
        // Each channel may be up to 2 off, for rounding in blends.
        return std::abs(shown.red() - colour.red()) <= 2 && std::abs(shown.green() - colour.green()) <= 2
            && std::abs(shown.blue() - colour.blue()) <= 2;
    }

    bool screenShows(QPoint root, QColor colour)
    {
        return waitFor([&] { return pixelIs(root, colour); });
    }

    xcb_window_t openWindow(QRect root, QColor colour)
    {
        // Remembered so TearDown closes it; "Painter" is the application name the window test
        // expects back.
        windows.append(x.openWindow(root, colour, 1, "Painter"));
        return windows.last();
    }

    // For looking at the overlay: the whole screen as a PNG in $BRIMLOW_OVERLAY_SNAPSHOTS.
    void snapshot(const QString& name) const
    {
        // Saves only when the variable names a directory.
        if (const QString dir = qEnvironmentVariable("BRIMLOW_OVERLAY_SNAPSHOTS"); !dir.isEmpty())
            x.grab(QRect(0, 0, 1920, 1080)).save(dir + "/" + name + ".png");
    }

    // Whether the screen shows what the view draws over `beneath` (the screen before the
    // overlay came) with Qt's own painter, to within rounding; the decorations the server
    // composites and the dim it fills must add up to the same picture.
    bool showsTheViewsDrawing(const QImage& beneath, const QString& name)
    {
        OverlayWindow* overlay = nullptr;
        // If several are visible, the last in the top-level list is compared.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<OverlayWindow*>(widget); window && window->isVisible())
                overlay = window;
        }
        if (!overlay)
            return false;
        // RGB32 so both images can be read row by row as QRgb.
        QImage expected(beneath.size(), QImage::Format_RGB32);
        int worst = 0;
        waitFor([&] {
            // Redrawn on every poll, since the view's state may still be catching up with the
            // pointer.
            expected.fill(Qt::black);
            QPainter painter(&expected);
            // The view paints over black with the earlier screen passed in, which is what the
            // server must end up showing.
            overlay->contentView()->draw(painter, &beneath);
            painter.end();
            const QImage shown = x.grab(QRect(QPoint(0, 0), beneath.size())).convertToFormat(QImage::Format_RGB32);
            worst = 0;
            for (int y = 0; y < shown.height(); ++y) {
                const auto* a = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
                const auto* b = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
                for (int col = 0; col < shown.width(); ++col) {
                    // worst keeps the largest single channel difference over the whole screen.
                    worst = std::max({ worst, std::abs(qRed(a[col]) - qRed(b[col])),
                        std::abs(qGreen(a[col]) - qGreen(b[col])), std::abs(qBlue(a[col]) - qBlue(b[col])) });
                }
            }
            return worst <= 2;
        });
        // The snapshot is taken whatever the result, so a failing state can be looked at.
        snapshot(name);
        if (const QString dir = qEnvironmentVariable("BRIMLOW_OVERLAY_SNAPSHOTS"); !dir.isEmpty())
            expected.save(dir + "/" + name + "-expected.png");
        EXPECT_LE(worst, 2) << name.toStdString();
        return worst <= 2;
    }

    // The overlay's states, each compared with the view's own drawing: the crosshair, a
    // highlighted window with its name, a dragged selection with its size.
    void compareEveryState(const QString& prefix)
    {
        openWindow({ 200, 200, 800, 600 }, QColor(30, 120, 220));
        openWindow({ 1200, 300, 400, 300 }, QColor(240, 200, 40));
        // The pointer is moved out of both windows before the screen beneath is taken.
        x.move({ 1500, 1000 });
        ASSERT_TRUE(screenShows({ 600, 500 }, QColor(30, 120, 220)));
        ASSERT_TRUE(screenShows({ 1300, 400 }, QColor(240, 200, 40)));
        // A compositor that has just started paints the root in its own time: the screen
        // beneath is what it shows once it stops changing.
        QImage beneath;
        // Counts successive identical grabs; any change resets it, and five in a row ends the
        // wait.
        int unchanged = 0;
        waitFor([&] {
            const QImage now = x.grab(QRect(0, 0, 1920, 1080)).convertToFormat(QImage::Format_RGB32);
            unchanged = now == beneath ? unchanged + 1 : 0;
            beneath = now;
            return unchanged >= 5;
        });

        QCoro::Task<SelectionOutcome> task = controller.begin(SelectionMode::areaOrWindow);
        ASSERT_TRUE(overlayReady());
        // The crosshair alone, over neither window.
        x.move({ 150, 1000 });
        EXPECT_TRUE(showsTheViewsDrawing(beneath, prefix + "-crosshair"));
        // Over the yellow window, which the controller must report as hovered before the picture
        // is compared.
        x.move({ 1300, 400 });
        ASSERT_TRUE(waitFor([&] { return controller.hoverWindow().has_value(); }));
        EXPECT_TRUE(showsTheViewsDrawing(beneath, prefix + "-window"));
        x.move({ 300, 250 });
        // Pressed at (300, 250) with two moves after it, so a drag is under way before the
        // rectangle is checked.
        x.press();
        x.move({ 600, 500 });
        x.move({ 900, 650 });
        ASSERT_TRUE(waitFor([&] { return controller.currentGlobalRect().has_value(); }));
        EXPECT_TRUE(showsTheViewsDrawing(beneath, prefix + "-drag"));
        // Shrinking the selection checks that what the larger one drew is gone.
        x.move({ 500, 400 });
        EXPECT_TRUE(showsTheViewsDrawing(beneath, prefix + "-smaller-drag"));
        x.release();
        // Releasing ends the areaOrWindow selection with an area.
        EXPECT_EQ(settle(task).kind, SelectionOutcome::Kind::area);
    }

    // Whether the root's child holding `window` (its frame under a window manager) lies
    // above every overlay window in the root's stacking order.
    static bool liesAboveEveryOverlay(QWidget& window)
    {
        XcbConnection connection;
        xcb_connection_t* c = connection.get();
        xcb_window_t top = xcb_window_t(window.winId());
        // Climbs parents until the parent is the root. Under a window manager that is the frame
        // around the panel; without one it is the panel itself.
        for (;;) {
            XcbReply<xcb_query_tree_reply_t> up(xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr));
            if (!up)
                return false;
            if (up->parent == up->root)
                break;
            top = up->parent;
        }
        // The root's children come back in stacking order, bottom first, so a higher index lies
        // higher.
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, connection.root()), nullptr));
        if (!tree)
            return false;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        // A window not found gets count, an index above every child.
        const auto indexOf = [&](xcb_window_t w) { return int(std::find(children, children + count, w) - children); };
        int overlays = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<OverlayWindow*>(widget) && widget->isVisible()) {
                ++overlays;
                if (indexOf(xcb_window_t(widget->winId())) > indexOf(top))
                    return false;
            }
        }
        // False when no overlay is visible or the panel's top window is not among the root's
        // children.
        return overlays > 0 && indexOf(top) < count;
    }

    // A panel of ours shown or raised while a selection runs, under openbox, with or without
    // a compositor: it comes in front of the overlay, which still covers everything else.
    void panelComesInFrontOfTheOverlay()
    {
        // A blue window the overlay must go on covering.
        windows.append(x.openWindow({ 100, 100, 1000, 800 }, QColor(0, 0, 255), 1, "Browser"));
        ASSERT_TRUE(screenShows({ 600, 500 }, QColor(0, 0, 255)));

        // Made as the scrolling and recording panels are: a managed tool window kept on top.
        QWidget panel(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        // Shown without taking the focus from the overlay.
        panel.setAttribute(Qt::WA_ShowWithoutActivating);
        QPalette green = panel.palette();
        green.setColor(QPalette::Window, QColor(0, 200, 0));
        panel.setPalette(green);
        // Filled solid green, so a probe can tell the panel's pixels from the overlay's.
        panel.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&panel);
        auto* button = new QPushButton(QStringLiteral("Start"), &panel);
        button->setCheckable(true);
        layout->addWidget(button);
        panel.resize(380, 300);
        panel.move(1400, 100);
        // Where the window manager put the panel is asked each time: a loaded one places it late.
        const auto panelShows
            = [&](QColor colour) { return waitFor([&] { return pixelIs(panel.mapToGlobal(QPoint(4, 4)), colour); }); };
        const auto clickButton = [&] {
            // Clicks the button where it is now; being checkable, each click flips its checked
            // state.
            x.move(button->mapToGlobal(button->rect().center()));
            x.press();
            x.release();
        };

        // Shown while an overlay is up, as a shortcut does.
        QCoro::Task<SelectionOutcome> task = controller.begin(SelectionMode::areaOrWindow);
        ASSERT_TRUE(overlayReady());
        panel.show();
        panel.raise();
        EXPECT_TRUE(waitFor([&] { return liesAboveEveryOverlay(panel); })) << "shown";
        // Full green shows the panel live; the overlay's held picture would show it dimmed.
        EXPECT_TRUE(panelShows(QColor(0, 200, 0))) << "the panel's own pixels, not the overlay's held picture";
        // Dimmed blue: 255 becomes 191, about three quarters, as in the other dim probes.
        EXPECT_TRUE(screenShows({ 600, 500 }, QColor(0, 0, 191))) << "the overlay still covers the other windows";
        snapshot("overlay-panel-shown");
        clickButton();
        EXPECT_TRUE(waitFor([&] { return button->isChecked(); })) << "the panel takes clicks";
        // The click went to the panel, so the selection is still running.
        EXPECT_FALSE(task.isReady()) << "a click on the panel is not a selection";

        // A selection that takes this one's place covers the panel and dims it with the rest,
        // as it showed in front of the last overlay.
        QCoro::Task<SelectionOutcome> replacing = controller.begin(SelectionMode::area);
        // The older task is cancelled once the new one starts.
        EXPECT_TRUE(settle(task).isCancelled());
        ASSERT_TRUE(overlayReady());
        // Green 200 becomes 150: the new overlay covers the panel.
        EXPECT_TRUE(panelShows(QColor(0, 150, 0))) << "the replacing overlay dims the panel";
        snapshot("overlay-panel-replaced");
        panel.raise();
        EXPECT_TRUE(waitFor([&] { return liesAboveEveryOverlay(panel); })) << "raised";
        EXPECT_TRUE(panelShows(QColor(0, 200, 0)));
        EXPECT_TRUE(screenShows({ 600, 500 }, QColor(0, 0, 191)));
        // Escape ends the replacing selection through the keyboard the overlay holds.
        x.tapKey(XK_Escape);
        EXPECT_TRUE(settle(replacing).isCancelled());
        EXPECT_TRUE(panelShows(QColor(0, 200, 0)));
        clickButton();
        // The second click unchecks the button.
        EXPECT_TRUE(waitFor([&] { return !button->isChecked(); })) << "the panel works after the overlay";

        // The next selection covers the panel like any window.
        task = controller.begin(SelectionMode::areaOrWindow);
        ASSERT_TRUE(overlayReady());
        // Without a new show or raise, the panel stays under the dim.
        EXPECT_TRUE(panelShows(QColor(0, 150, 0)));
        x.tapKey(XK_Escape);
        EXPECT_TRUE(settle(task).isCancelled());
    }

    // The midpoint move gives at least one motion between press and release.
    void dragWithThePointer(QPoint from, QPoint to)
    {
        x.move(from);
        x.press();
        x.move((from + to) / 2);
        x.move(to);
        x.release();
    }

    // The application's single controller, shared by every test, which TearDown leaves idle.
    SelectionOverlayController& controller = SelectionOverlayController::shared();
    XTestDriver x;
    // Mapped overlays are counted by the owning process.
    const uint32_t pid = uint32_t(QCoreApplication::applicationPid());
    // Windows closed in TearDown.
    QList<xcb_window_t> windows;
};

} // namespace

TEST_F(SelectionOverlayX11Test, DraggingWithThePointerSelectsThatAreaInGlobalPoints)
{
    QCoro::Task<SelectionOutcome> task = controller.begin(SelectionMode::area);
    ASSERT_TRUE(overlayReady());
    dragWithThePointer({ 100, 100 }, { 500, 400 });
    const SelectionOutcome outcome = settle(task);

    ASSERT_EQ(outcome.kind, SelectionOutcome::Kind::area);
    // Root (100, 100)–(500, 400) comes back with bottom edge y = 1080 − 400 = 680, width 400 and
    // height 300.
    EXPECT_EQ(outcome.rect, QRectF(100, screenHeight - 400, 400, 300));
    ASSERT_EQ(DisplayCoordinator::shared().screens().size(), 1);
    // With one screen, the outcome must name it and carry its display id.
    EXPECT_EQ(outcome.screen, DisplayCoordinator::shared().screens().first());
    EXPECT_TRUE(outcome.screen.displayID);
    EXPECT_EQ(x.mappedOverlays(pid), 0) << "the overlay is gone when the area is handed over";
}

TEST_F(SelectionOverlayX11Test, PreparingAheadMapsNothingAndTheFirstSelectionAfterItWorks)
{
    // Counted before prepare(), so prepare() can be shown to add no overlay window.
    const qsizetype windowsBefore = liveOverlayWindows();
    AwaitTask::result(controller.prepare());
    EXPECT_EQ(x.mappedOverlays(pid), 0);
    EXPECT_EQ(liveOverlayWindows(), windowsBefore) << "no overlay window is made ahead";

    QCoro::Task<SelectionOutcome> task = controller.begin(SelectionMode::area);
    ASSERT_TRUE(overlayReady());
    dragWithThePointer({ 200, 200 }, { 600, 500 });
    const SelectionOutcome outcome = settle(task);
    ASSERT_EQ(outcome.kind, SelectionOutcome::Kind::area);
    // The same flip: root bottom 500 becomes global y 580.
    EXPECT_EQ(outcome.rect, QRectF(200, screenHeight - 500, 400, 300));
}

TEST_F(SelectionOverlayX11Test, EscapeCancelsAndLeavesNoOverlayWindowMapped)
{
    QCoro::Task<SelectionOutcome> task = controller.begin(SelectionMode::areaOrWindow);
    ASSERT_TRUE(overlayReady());
    x.move({ 700, 700 });
    x.tapKey(XK_Escape);
    EXPECT_TRUE(settle(task).isCancelled());
    EXPECT_TRUE(waitFor([&] { return x.mappedOverlays(pid) == 0; }));
    // The overlay leaves no cursor override behind.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(SelectionOverlayX11Test, ClickingAnotherApplicationsWindowPicksIt)
{
    const xcb_window_t painter = openWindow({ 600, 200, 500, 400 }, QColor(255, 0, 0));
    QCoro::Task<SelectionOutcome> task = controller.begin(SelectionMode::window);
    ASSERT_TRUE(overlayReady());
    x.move({ 800, 300 });
    // A second move so the hover is worked out over the window.
    x.move({ 850, 350 });
    ASSERT_TRUE(waitFor([&] { return controller.hoverWindow().has_value(); }));
    // (620, 500) lies in the window, away from the pointer's lines; 255 becomes 207.
    ASSERT_TRUE(screenShows({ 620, 500 }, QColor(207, 0, 0))) << "0.1875 of black over the hovered window";
    snapshot("overlay-window");
    x.press();
    x.release();
    const SelectionOutcome outcome = settle(task);
    ASSERT_EQ(outcome.kind, SelectionOutcome::Kind::window);
    EXPECT_EQ(outcome.window.id, painter);
    // Root top 200 and height 400 put the bottom at root 600, so global y is 480.
    EXPECT_EQ(outcome.window.frame, QRectF(600, screenHeight - 600, 500, 400));
    EXPECT_EQ(outcome.window.appName, "Painter");
}

TEST_F(SelectionOverlayX11Test, WithoutACompositorTheOverlayDimsAPictureOfTheScreenAndNeverAppearsInTheCapture)
{
    openWindow({ 200, 200, 800, 600 }, QColor(255, 0, 0));
    ASSERT_TRUE(screenShows({ 600, 500 }, QColor(255, 0, 0)));
    QCoro::Task<QImage> task = ScreenCaptureService::shared().captureInteractive();
    ASSERT_TRUE(overlayReady());
    EXPECT_TRUE(screenShows({ 600, 500 }, QColor(191, 0, 0))) << "the red window shows through the dim";

    x.move({ 300, 300 });
    x.press();
    x.move({ 500, 450 });
    // Inside the dragged area the window shows at full red.
    ASSERT_TRUE(screenShows({ 400, 400 }, QColor(255, 0, 0))) << "the selection is not dimmed";
    snapshot("overlay-drag");
    x.move({ 700, 500 });
    x.release();

    const QImage image = settle(task);
    // The drag from (300, 300) to (700, 500) gives 400×200, wholly inside the red window, so every
    // pixel must be pure red.
    ASSERT_EQ(image.size(), QSize(400, 200));
    int notRed = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int col = 0; col < image.width(); ++col)
            notRed += image.pixelColor(col, y) != QColor(255, 0, 0);
    }
    EXPECT_EQ(notRed, 0) << "no dim, border or label of the overlay in the capture";
}

TEST_F(SelectionOverlayX11Test, AFullScreenCaptureWhileTheOverlayIsUpShowsTheScreenBeneathIt)
{
    // A desktop that paints its root itself and publishes no wallpaper pixmap: erasing our
    // windows from a capture could only guess the root's colour.
    XcbConnection root;
    ASSERT_TRUE(root.isConnected());
    // Sets the root's background pixel and clears the whole root, width and height 0 meaning up to
    // its edges, so it repaints; sync waits for the server.
    const auto paintRoot = [&](uint32_t pixel) {
        xcb_change_window_attributes(root.get(), root.root(), XCB_CW_BACK_PIXEL, &pixel);
        xcb_clear_area(root.get(), 0, root.root(), 0, 0, 0, 0);
        root.sync();
    };
    // Restores the root on any exit, including a failed assertion.
    struct Restore {
        std::function<void()> undo;
        ~Restore() { undo(); }
    } restore { [&] {
        // None gives the root back its default background.
        const uint32_t none = XCB_BACK_PIXMAP_NONE;
        xcb_change_window_attributes(root.get(), root.root(), XCB_CW_BACK_PIXMAP, &none);
        xcb_clear_area(root.get(), 0, root.root(), 0, 0, 0, 0);
        root.sync();
    } };
    paintRoot(0x3c8c50);
    openWindow({ 200, 200, 800, 600 }, QColor(255, 0, 0));
    ASSERT_TRUE(screenShows({ 600, 500 }, QColor(255, 0, 0)));
    ASSERT_TRUE(screenShows({ 1500, 900 }, QColor(0x3c, 0x8c, 0x50)));

    x.move({ 1700, 100 }); // the crosshair's lines away from the points looked at
    QCoro::Task<SelectionOutcome> selection = controller.begin(SelectionMode::area);
    ASSERT_TRUE(overlayReady());
    ASSERT_TRUE(screenShows({ 600, 500 }, QColor(191, 0, 0))) << "the overlay dims the screen";
    // Captured while the overlay is up and dimming the screen.
    QCoro::Task<QImage> capture = ScreenCaptureService::shared().captureFullScreen(false);
    const QImage image = settle(capture);
    ASSERT_EQ(image.size(), QSize(1920, 1080));
    // Where the overlay was, the capture shows the undimmed window and the painted root.
    EXPECT_EQ(image.pixelColor(600, 500), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(1500, 900), QColor(0x3c, 0x8c, 0x50)) << "the desktop, not black";
    EXPECT_EQ(image.pixelColor(960, 30), QColor(0x3c, 0x8c, 0x50)) << "no instruction bar";
    controller.handleRightClick();
    // Cancelling with a right click must end the selection as cancelled.
    EXPECT_TRUE(settle(selection).isCancelled());
}

TEST_F(SelectionOverlayX11Test, WithoutACompositorTheScreenShowsWhatTheViewDraws)
{
    // Without a compositor, every state must match the view's own drawing.
    compareEveryState(QStringLiteral("opaque"));
}

TEST_F(SelectionOverlayX11Test, UnderACompositorTheScreenShowsWhatTheViewDraws)
{
    const QString compositor = QStandardPaths::findExecutable("xcompmgr");
    if (compositor.isEmpty())
        GTEST_SKIP() << "xcompmgr is not installed";
    Compositor xcompmgr(compositor);
    ASSERT_TRUE(xcompmgr.process.waitForStarted());
    // The overlay is begun only once the window system reports the compositor.
    ASSERT_TRUE(waitFor([&] { return OverlayWindowSystem::system().hasCompositor(); }));
    compareEveryState(QStringLiteral("composited"));
}

TEST_F(SelectionOverlayX11Test, UnderACompositorTheOverlayIsATranslucentWindow)
{
    const QString compositor = QStandardPaths::findExecutable("xcompmgr");
    if (compositor.isEmpty())
        GTEST_SKIP() << "xcompmgr is not installed";
    // The window is opened before the compositor starts.
    openWindow({ 200, 200, 800, 600 }, QColor(0, 0, 255));
    Compositor xcompmgr(compositor);
    ASSERT_TRUE(xcompmgr.process.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return OverlayWindowSystem::system().hasCompositor(); }));
    x.move({ 1500, 900 }); // the crosshair stays clear of the probed pixel
    ASSERT_TRUE(screenShows({ 600, 500 }, QColor(0, 0, 255)));

    QCoro::Task<SelectionOutcome> task = controller.begin(SelectionMode::area);
    ASSERT_TRUE(overlayReady());
    EXPECT_TRUE(screenShows({ 600, 500 }, QColor(0, 0, 191))) << "the compositor blends the dim over the window";
    // An exact match with no tolerance once the blend has settled.
    EXPECT_EQ(x.grab({ 600, 500, 1, 1 }).pixelColor(0, 0), QColor(0, 0, 191));
    snapshot("overlay-composited");
    x.tapKey(XK_Escape);
    EXPECT_TRUE(settle(task).isCancelled());
    // After Escape, the window shows undimmed again.
    EXPECT_TRUE(screenShows({ 600, 500 }, QColor(0, 0, 255)));
}

TEST_F(SelectionOverlayX11Test, EachMonitorGetsAnOverlayAndTheAreaGoesWithTheMonitorHoldingItsCentre)
{
    // Declared first, so the split is undone however the test ends.
    const MonitorSplit restore;
    ASSERT_TRUE(splitIntoTwoMonitors());
    // The window spans root x 800–1200, across the split at 960.
    openWindow({ 800, 100, 400, 300 }, QColor(0, 160, 0));
    x.move({ 1500, 900 });
    ASSERT_TRUE(screenShows({ 1000, 200 }, QColor(0, 160, 0)));

    QCoro::Task<SelectionOutcome> task = controller.begin(SelectionMode::area);
    ASSERT_TRUE(overlayReady(2));
    // Green 160 is dimmed to 120 on both sides of the split.
    EXPECT_TRUE(screenShows({ 900, 200 }, QColor(0, 120, 0))) << "dimmed on the left monitor";
    EXPECT_TRUE(screenShows({ 1000, 200 }, QColor(0, 120, 0))) << "and on the right one";
    snapshot("overlay-monitors");
    dragWithThePointer({ 1100, 100 }, { 900, 300 });
    const SelectionOutcome outcome = settle(task);
    ASSERT_EQ(outcome.kind, SelectionOutcome::Kind::area);
    // The drag from (1100, 100) to (900, 300) comes back normalised as x 900, y 1080 − 300 = 780,
    // 200 by 200.
    EXPECT_EQ(outcome.rect, QRectF(900, screenHeight - 300, 200, 200));
    EXPECT_EQ(outcome.screen.localizedName, "RIGHT") << "its centre (1000, 880) lies on the right monitor";
    EXPECT_EQ(outcome.screen.frame, QRectF(960, 0, 960, 1080));
}

TEST_F(SelectionOverlayX11Test, TheMonitorThePointerLeftKeepsNoCrosshair)
{
    const MonitorSplit restore;
    ASSERT_TRUE(splitIntoTwoMonitors());
    // Black beneath: the crosshair's lines are the only light on the screen.
    openWindow({ 0, 0, 1920, 1080 }, QColor(0, 0, 0));
    // The pointer starts on the left monitor.
    x.move({ 300, 500 });
    ASSERT_TRUE(screenShows({ 100, 500 }, QColor(0, 0, 0)));
    // Whether the horizontal line at root row `row` shows in column `column`.
    const auto lineAt = [&](int column, int row) {
        // Three rows centred on `row`, so a line one pixel off still counts; red above 40 counts
        // as light.
        const QImage rows = x.grab(QRect(column, row - 1, 1, 3));
        return qRed(rows.pixel(0, 0)) > 40 || qRed(rows.pixel(0, 1)) > 40 || qRed(rows.pixel(0, 2)) > 40;
    };

    QCoro::Task<SelectionOutcome> task = controller.begin(SelectionMode::area);
    ASSERT_TRUE(overlayReady(2));
    // Back and forth, so that no late exposure of the freshly shown overlay redraws it.
    for (int round = 0; round < 3; ++round) {
        // Names the round in any failure message.
        SCOPED_TRACE(round);
        x.move({ 310, 500 });
        // (100, 500) shares the pointer's row on the left monitor, and (1700, 700) is on the
        // right.
        EXPECT_TRUE(waitFor([&] { return lineAt(100, 500); })) << "the crosshair on the left monitor";
        EXPECT_TRUE(waitFor([&] { return !lineAt(1700, 700); })) << "and not on the right one";
        // Onto the right monitor, to the row probed there.
        x.move({ 1500, 700 });
        EXPECT_TRUE(waitFor([&] { return lineAt(1700, 700); })) << "the crosshair follows onto the right one";
        EXPECT_TRUE(waitFor([&] { return !lineAt(100, 500); })) << "and is gone from the left one";
    }
    snapshot("overlay-crosshair-left-behind");
    controller.handleRightClick();
    EXPECT_TRUE(settle(task).isCancelled());
}

TEST_F(SelectionOverlayX11Test, UnderAWindowManagerTheOverlayLiesAboveAFullScreenWindowAndTakesTheKeyboard)
{
    WindowManager openbox;
    if (!openbox.started())
        GTEST_SKIP() << "openbox is not installed";
    // Waits up to ten seconds for a window manager to run.
    ASSERT_TRUE(x.windowManagerRuns(10000));
    // The check below expects this window, opened at 400×300, to cover the whole screen.
    windows.append(x.openWindow({ 100, 100, 400, 300 }, QColor(0, 0, 255), 1, "Player", true));
    x.move({ 1500, 900 });
    ASSERT_TRUE(screenShows({ 1800, 1000 }, QColor(0, 0, 255))) << "the player covers the screen";

    QCoro::Task<SelectionOutcome> task = controller.begin(SelectionMode::area);
    ASSERT_TRUE(overlayReady());
    EXPECT_TRUE(screenShows({ 1800, 1000 }, QColor(0, 0, 191)));
    // Two far corners are dimmed, so the overlay lies above the player.
    EXPECT_TRUE(screenShows({ 20, 1060 }, QColor(0, 0, 191)));
    // Escape reaching the overlay shows it holds the keyboard.
    x.tapKey(XK_Escape);
    EXPECT_TRUE(settle(task).isCancelled());
    EXPECT_TRUE(screenShows({ 1800, 1000 }, QColor(0, 0, 255)));
}

TEST_F(SelectionOverlayX11Test, OurPanelShownOrRaisedWhileTheOverlayIsUpComesInFrontOfItAndTakesClicks)
{
    WindowManager openbox;
    if (!openbox.started())
        GTEST_SKIP() << "openbox is not installed";
    ASSERT_TRUE(x.windowManagerRuns(10000));
    {
        SCOPED_TRACE("without a compositor");
        // The first pass runs with no compositor; a missing xcompmgr then skips the second pass
        // only.
        panelComesInFrontOfTheOverlay();
    }
    const QString compositor = QStandardPaths::findExecutable("xcompmgr");
    if (compositor.isEmpty())
        GTEST_SKIP() << "xcompmgr is not installed";
    Compositor xcompmgr(compositor);
    ASSERT_TRUE(xcompmgr.process.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return OverlayWindowSystem::system().hasCompositor(); }));
    // Applies to the rest of the test, after the first pass's trace has ended.
    SCOPED_TRACE("under a compositor");
    panelComesInFrontOfTheOverlay();
}
