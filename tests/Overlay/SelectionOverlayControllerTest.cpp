/*
 * Drives SelectionOverlayController through its handle methods, key presses and the fixture's drag
 * helper, and checks the SelectionOutcome each selection task ends with: normalised area
 * rectangles in global points paired with a screen, picked windows, or cancels. Other tests read
 * the fake window system's log for the order of screen grabs, overlay ordering, keyboard focus,
 * ordering out and the wait before an area is handed over. Some track overlay windows with
 * QPointer to see which are reused, kept warm or freed. Every selection is started, finished by a
 * cancel or pick, then collected with outcome(), so none stays open into the next case.
 */
#include "Overlay/LiveOverlayWindows.h"
#include "OverlayFixture.h"

#include "base/AppError.h"

#include <QGuiApplication>
#include <QPointer>

#include <algorithm>

namespace {

class SelectionOverlayControllerTest : public OverlayFixture { };

// endsWithArea says whether the drag alone should finish the task with an area; otherwise the test
// cancels it itself.
struct DragCase {
    const char* name;
    SelectionMode mode;
    QPointF from;
    QPointF to;
    bool endsWithArea;
};

} // namespace

TEST_F(SelectionOverlayControllerTest, DragsOfAtLeast12By12PointsEndWithTheNormalisedArea)
{
    // The threshold is inclusive at 12 points on each axis, and 11.9 on either is too small. Every
    // passing case normalises to (100, 100, 12, 12) whichever corner the drag starts from.
    const DragCase cases[] = {
        { "exactly 12 × 12", SelectionMode::area, { 100, 100 }, { 112, 112 }, true },
        { "ending left of and below its start", SelectionMode::area, { 112, 112 }, { 100, 100 }, true },
        { "ending left, above", SelectionMode::area, { 112, 100 }, { 100, 112 }, true },
        { "12 × 11.9", SelectionMode::area, { 100, 100 }, { 112, 111.9 }, false },
        { "11.9 × 12", SelectionMode::area, { 100, 100 }, { 111.9, 112 }, false },
        { "a plain click", SelectionMode::area, { 100, 100 }, { 100, 100 }, false },
        { "window mode, large drag", SelectionMode::window, { 100, 100 }, { 112, 112 }, true },
        { "either mode, large drag", SelectionMode::areaOrWindow, { 112, 112 }, { 100, 100 }, true },
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        QCoro::Task<SelectionOutcome> task = start(c.mode);
        drag(c.from, c.to);
        // Every small case is in area mode with nothing hovered, so the drag neither ends the task
        // nor leaves a rectangle, and the overlay stays up until the right-click.
        if (!c.endsWithArea) {
            EXPECT_FALSE(endsSoon(task)) << "the selection goes on";
            EXPECT_FALSE(controller.currentGlobalRect()) << "the small drag is cleared";
            EXPECT_EQ(visibleOverlays().size(), 1);
            controller.handleRightClick();
            EXPECT_TRUE(outcome(task).isCancelled());
            continue;
        }
        const SelectionOutcome result = outcome(task);
        ASSERT_EQ(result.kind, SelectionOutcome::Kind::area);
        EXPECT_EQ(result.rect, QRectF(100, 100, 12, 12));
        EXPECT_EQ(result.screen.displayID, 1u);
    }
}

TEST_F(SelectionOverlayControllerTest, AnAreaIsPairedWithTheScreenHoldingItsCentreElseTheActiveScreen)
{
    const ScreenInfo left = FakeScreenProvider::screen(1, { 0, 0, 1000, 800 });
    const ScreenInfo right = FakeScreenProvider::screen(2, { 1000, 0, 500, 400 }, 2.0);
    setScreens({ left, right });

    QCoro::Task<SelectionOutcome> task = start(SelectionMode::area);
    // The rectangle (900, 100, 300, 100) has centre (1050, 150), inside the right screen's x
    // 1000–1500 and y 0–400.
    drag({ 900, 100 }, { 1200, 200 });
    EXPECT_EQ(outcome(task).screen, right) << "centre (1050, 150) lies on the right screen";

    // The centre (1200, 600) lies above the right screen, on none; the pointer is on the left one.
    screens.setPointerLocation({ 10, 10 });
    task = start(SelectionMode::area);
    // The rectangle (1100, 500, 200, 200) has centre (1200, 600), above the right screen's top at
    // y 400 and right of the left screen's x 1000. So the area falls back to the screen holding
    // the pointer.
    drag({ 1100, 500 }, { 1300, 700 });
    const SelectionOutcome result = outcome(task);
    EXPECT_EQ(result.rect, QRectF(1100, 500, 200, 200));
    EXPECT_EQ(result.screen, left);
}

TEST_F(SelectionOverlayControllerTest, ClicksPickTheHighlightedWindowOutsideAreaMode)
{
    addWindow(10, { 100, 100, 300, 200 }, QStringLiteral("Back"));
    addWindow(11, { 200, 150, 300, 200 }, QStringLiteral("Front"));

    // Where both lie, the later-listed window is highlighted and picked.
    QCoro::Task<SelectionOutcome> task = start(SelectionMode::window);
    // (250, 200) lies in both frames: Back spans x 100–400 and y 100–300, Front x 200–500 and y
    // 150–350.
    controller.handleMouseMoved({ 250, 200 });
    ASSERT_TRUE(controller.hoverWindow());
    EXPECT_EQ(controller.hoverWindow()->id, 11u);
    controller.handleMouseDown({ 250, 200 });
    controller.handleMouseUp({ 250, 200 });
    SelectionOutcome result = outcome(task);
    ASSERT_EQ(result.kind, SelectionOutcome::Kind::window);
    EXPECT_EQ(result.window.id, 11u);
    EXPECT_EQ(result.window.frame, QRectF(200, 150, 300, 200)) << "converted back to global points";

    // A drag under 12 × 12 points ends like a click on the highlighted window.
    task = start(SelectionMode::areaOrWindow);
    // (150, 120) lies only in Back, and the 10 × 20 drag after it is under 12 on x, so it ends as
    // a click on Back.
    controller.handleMouseMoved({ 150, 120 });
    drag({ 150, 120 }, { 160, 140 });
    result = outcome(task);
    ASSERT_EQ(result.kind, SelectionOutcome::Kind::window);
    EXPECT_EQ(result.window.id, 10u);

    // Where no listed window lies, a click goes on.
    task = start(SelectionMode::window);
    // (800, 700) lies outside both frames, so nothing is hovered and the click leaves the task
    // running until Escape.
    controller.handleMouseMoved({ 800, 700 });
    EXPECT_FALSE(controller.hoverWindow());
    drag({ 800, 700 }, { 800, 700 });
    EXPECT_FALSE(endsSoon(task));
    pressKey(Qt::Key_Escape);
    EXPECT_TRUE(outcome(task).isCancelled());
}

TEST_F(SelectionOverlayControllerTest, AClickPicksNothingInAreaModeOrBeforeThePointerMoved)
{
    addWindow(10, { 100, 100, 300, 200 });

    QCoro::Task<SelectionOutcome> task = start(SelectionMode::area);
    controller.handleMouseMoved({ 150, 150 });
    EXPECT_FALSE(controller.hoverWindow()) << "nothing is highlighted in area mode";
    drag({ 150, 150 }, { 150, 150 });
    EXPECT_FALSE(endsSoon(task));
    controller.handleRightClick();
    EXPECT_TRUE(outcome(task).isCancelled());

    task = start(SelectionMode::window);
    // A click before any move finds no hovered window even over one; after a move to the same
    // point the same click picks id 10.
    drag({ 150, 150 }, { 150, 150 });
    EXPECT_FALSE(endsSoon(task)) << "only pointer movement highlights a window";
    controller.handleMouseMoved({ 150, 150 });
    drag({ 150, 150 }, { 150, 150 });
    EXPECT_EQ(outcome(task).window.id, 10u);
}

TEST_F(SelectionOverlayControllerTest, WindowsTheUserCannotSeeAreNeitherHighlightedNorPicked)
{
    // A minimised window, or one on another workspace, in front of a visible one.
    addWindow(10, { 100, 100, 300, 200 }, QStringLiteral("Visible"));
    addWindow(11, { 150, 120, 300, 200 }, QStringLiteral("Minimised"));
    // isOnScreen false marks the later-listed, front window as one the user cannot see.
    backend.content.windows.last().isOnScreen = false;

    QCoro::Task<SelectionOutcome> task = start(SelectionMode::window);
    controller.handleMouseMoved({ 420, 250 }); // only where the hidden one lies
    EXPECT_FALSE(controller.hoverWindow());
    drag({ 420, 250 }, { 420, 250 });
    EXPECT_FALSE(endsSoon(task)) << "the empty desktop picks nothing";
    // Both frames hold (200, 200), but the hidden one is skipped, so the visible id 10 is hovered.
    controller.handleMouseMoved({ 200, 200 }); // where both lie
    ASSERT_TRUE(controller.hoverWindow());
    EXPECT_EQ(controller.hoverWindow()->id, 10u);
    drag({ 200, 200 }, { 200, 200 });
    EXPECT_EQ(outcome(task).window.id, 10u);
}

TEST_F(SelectionOverlayControllerTest, AnUnreadableWindowListLeavesOnlyDragging)
{
    addWindow(10, { 100, 100, 300, 200 });
    // contentError makes the fake backend's window query fail. Window mode then hovers and picks
    // nothing, while a 100 × 100 drag still ends with an area.
    backend.contentError = AppError(QStringLiteral("The X server went away"));

    QCoro::Task<SelectionOutcome> task = start(SelectionMode::window);
    controller.handleMouseMoved({ 150, 150 });
    EXPECT_FALSE(controller.hoverWindow());
    drag({ 150, 150 }, { 150, 150 });
    EXPECT_FALSE(endsSoon(task));
    drag({ 150, 150 }, { 250, 250 });
    EXPECT_EQ(outcome(task).kind, SelectionOutcome::Kind::area);
}

TEST_F(SelectionOverlayControllerTest, EscapeAndReturnWithoutADragCancelButReturnDuringADragPassesOn)
{
    QCoro::Task<SelectionOutcome> task = start(SelectionMode::area);
    pressKey(Qt::Key_Escape);
    EXPECT_TRUE(outcome(task).isCancelled());

    task = start(SelectionMode::area);
    // With no drag, Return cancels just as Escape does.
    pressKey(Qt::Key_Return);
    EXPECT_TRUE(outcome(task).isCancelled());

    task = start(SelectionMode::area);
    controller.handleMouseDown({ 100, 100 });
    controller.handleMouseDragged({ 150, 150 });
    // During a drag, Return and an ordinary key change nothing: the rectangle stays at the last
    // dragged point, and the release at (200, 150) sets the final 100 × 50.
    pressKey(Qt::Key_Return);
    pressKey(Qt::Key_A);
    EXPECT_FALSE(endsSoon(task));
    EXPECT_EQ(controller.currentGlobalRect(), QRectF(100, 100, 50, 50)) << "the drag goes on";
    controller.handleMouseUp({ 200, 150 });
    EXPECT_EQ(outcome(task).rect, QRectF(100, 100, 100, 50));
}

TEST_F(SelectionOverlayControllerTest, BeginningAgainCancelsTheRunningSelectionBeforeTheNewOverlayShows)
{
    setScreens(
        { FakeScreenProvider::screen(1, { 0, 0, 1000, 800 }), FakeScreenProvider::screen(2, { 1000, 0, 500, 400 }) });
    QCoro::Task<SelectionOutcome> first = start(SelectionMode::area);
    // Clearing the log leaves only what the second start does.
    windowSystem.log.clear();
    QCoro::Task<SelectionOutcome> second = start(SelectionMode::window);

    EXPECT_TRUE(outcome(first).isCancelled());
    // Both old overlays must be ordered out before the new ones come to the front, and only screen
    // 1's overlay takes the keyboard.
    EXPECT_EQ(windowSystem.log, QStringList({ "out 1", "out 2", "front 1 key", "front 2" }));
    EXPECT_EQ(visibleOverlays().size(), 2);
    EXPECT_EQ(controller.mode(), SelectionMode::window);
    controller.handleRightClick();
    EXPECT_TRUE(outcome(second).isCancelled());
}

TEST_F(SelectionOverlayControllerTest, EverySelectionCompletesExactlyOnceAndLeavesNothingBehind)
{
    addWindow(10, { 100, 100, 300, 200 });
    QCoro::Task<SelectionOutcome> task = start(SelectionMode::areaOrWindow);
    // A cross override cursor is set while the selection runs and must be gone after it ends.
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    controller.handleMouseMoved({ 150, 150 });
    drag({ 150, 150 }, { 300, 300 });
    // Everything after the end finds no selection to end.
    controller.handleRightClick();
    controller.handleMouseMoved({ 150, 150 });
    controller.handleMouseDown({ 150, 150 });
    controller.handleMouseUp({ 150, 150 });
    pressKey(Qt::Key_Escape);

    // The extra input afterwards does not change the outcome, which is still the area from the
    // first drag.
    const SelectionOutcome result = outcome(task);
    EXPECT_EQ(result.kind, SelectionOutcome::Kind::area);
    // Pending events are processed before checking that no overlay is left visible.
    QApplication::processEvents();
    EXPECT_TRUE(visibleOverlays().isEmpty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the crosshair is gone";
    // A single "out" entry means the overlays were ordered out once, and "wait" comes last, after
    // that.
    EXPECT_EQ(windowSystem.log.filter("out").size(), 1);
    EXPECT_EQ(windowSystem.log.last(), "wait") << "an area is handed over once the overlay is off the screen";
}

TEST_F(SelectionOverlayControllerTest, EachScreenGetsAnOverlayAndTheActiveOneTakesTheKeyboard)
{
    setScreens({ FakeScreenProvider::screen(1, { 0, 0, 1000, 800 }),
        FakeScreenProvider::screen(2, { 1000, 0, 500, 400 }, 2.0) });
    // The pointer at (1200, 100) lies on screen 2, so that screen's overlay takes the keyboard.
    screens.setPointerLocation({ 1200, 100 });
    windowSystem.compositor = false;
    QCoro::Task<SelectionOutcome> task = start(SelectionMode::area);

    // Without a compositor every screen is read before the first overlay covers one.
    EXPECT_EQ(windowSystem.log, QStringList({ "grab 1", "grab 2", "front 1", "front 2 key" }));
    const QList<OverlayWindow*> overlays = visibleOverlays();
    ASSERT_EQ(overlays.size(), 2);
    for (OverlayWindow* window : overlays) {
        const ScreenInfo& screen = window->contentView()->screen();
        // Each held picture is its screen in device pixels: 1000 × 800 at scale 1 and 500 × 400 ×
        // 2 = 1000 × 800 on screen 2. The shown frame must match that size.
        EXPECT_EQ(windowSystem.held(*window).size(), (screen.frame.size() * screen.backingScaleFactor).toSize());
        EXPECT_EQ(windowSystem.shown(*window).size(), windowSystem.held(*window).size()) << "a frame is shown";
    }
    pressKey(Qt::Key_Escape);
    EXPECT_TRUE(outcome(task).isCancelled());
    EXPECT_FALSE(windowSystem.log.contains("wait")) << "nothing is captured after a cancel";
}

TEST_F(SelectionOverlayControllerTest, LaterSelectionsReuseTheWindowsOfUnchangedScreens)
{
    QCoro::Task<SelectionOutcome> task = start(SelectionMode::area);
    // The QPointer becomes null once the window is deleted, so the test can tell whether it was
    // kept or freed.
    const QPointer<OverlayWindow> first = visibleOverlays().value(0);
    controller.handleRightClick();
    outcome(task);

    task = start(SelectionMode::window);
    ASSERT_EQ(visibleOverlays().size(), 1);
    EXPECT_EQ(visibleOverlays().first(), first.data()) << "the hidden window came back";
    controller.handleRightClick();
    outcome(task);

    // Screen 1 widened to 1280 gets a new window for the new frame. The old window is freed by the
    // deferred delete that sendPostedEvents runs.
    setScreens({ FakeScreenProvider::screen(1, { 0, 0, 1280, 800 }) });
    task = start(SelectionMode::area);
    ASSERT_EQ(visibleOverlays().size(), 1);
    EXPECT_EQ(visibleOverlays().first()->contentView()->screen().frame, QRectF(0, 0, 1280, 800));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the window of the old screen is gone";
    controller.handleRightClick();
    outcome(task);
}

TEST_F(SelectionOverlayControllerTest, AfterTheWarmPeriodItsWindowsAreGoneAndTheNextSelectionStillWorks)
{
    using namespace std::chrono_literals;
    // A 50 ms warm period is short enough for waitFor to see it run out.
    controller.setWarmPeriod(50ms);
    QCoro::Task<SelectionOutcome> task = start(SelectionMode::area);
    const QPointer<OverlayWindow> first = visibleOverlays().value(0);
    ASSERT_FALSE(first.isNull());
    // Nothing is given back while a selection runs, however long it takes.
    controller.releaseWarmResources();
    EXPECT_FALSE(windowSystem.log.contains("release"));
    EXPECT_EQ(visibleOverlays().value(0), first.data());
    controller.handleRightClick();
    outcome(task);

    // After the cancel the warm period runs out by itself, logging one release and deleting the
    // hidden window.
    EXPECT_TRUE(waitFor([&] { return windowSystem.log.contains("release"); })) << "the warm period ends by itself";
    EXPECT_TRUE(first.isNull()) << "the hidden window is freed";

    // A later selection makes a fresh window and still yields the dragged area, and "release"
    // stays at a single entry.
    task = start(SelectionMode::area);
    ASSERT_EQ(visibleOverlays().size(), 1);
    drag({ 100, 100 }, { 400, 300 });
    const SelectionOutcome result = outcome(task);
    ASSERT_EQ(result.kind, SelectionOutcome::Kind::area);
    EXPECT_EQ(result.rect, QRectF(100, 100, 300, 200));
    EXPECT_EQ(windowSystem.log.count("release"), 1);
}

TEST_F(SelectionOverlayControllerTest, WithoutAnyScreenTheSelectionEndsCancelledAtOnce)
{
    setScreens({});
    // With no screens the task ends cancelled at once, with no overlay shown and no override
    // cursor left.
    QCoro::Task<SelectionOutcome> task = controller.begin(SelectionMode::area);
    EXPECT_TRUE(outcome(task).isCancelled());
    EXPECT_TRUE(visibleOverlays().isEmpty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(SelectionOverlayControllerTest, PreparingAheadShowsAndHoldsNothingAndTheFirstSelectionWorksAsBefore)
{
    const qsizetype windowsBefore = liveOverlayWindows();
    const int queries = backend.contentQueries();
    // AwaitTask::result runs prepare to completion. It must log only "warm up", query the window
    // list once and create no overlay window.
    AwaitTask::result(controller.prepare());
    EXPECT_EQ(windowSystem.log, QStringList { "warm up" }) << "no window made or shown, no screen held";
    EXPECT_EQ(backend.contentQueries(), queries + 1) << "the window list's code runs once";
    EXPECT_EQ(liveOverlayWindows(), windowsBefore);

    // The first selection after preparing shows one overlay and ends with the dragged area, as
    // without preparing.
    QCoro::Task<SelectionOutcome> task = start(SelectionMode::area);
    ASSERT_EQ(visibleOverlays().size(), 1);
    drag({ 100, 100 }, { 400, 300 });
    const SelectionOutcome result = outcome(task);
    ASSERT_EQ(result.kind, SelectionOutcome::Kind::area);
    EXPECT_EQ(result.rect, QRectF(100, 100, 300, 200));
}
