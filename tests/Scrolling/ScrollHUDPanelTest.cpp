/*
 * Drives ScrollHUDPanelController on the fixture's fake capture and checks the texts its view
 * shows in each phase, what Return and its buttons do, where its window is placed and that closing
 * it cancels. Phases move through the fixture's selection outcome, held clock waits and direct
 * controller calls, with waitFor covering the asynchronous steps. The panel asks for the usable
 * area through a callback, so a test can change usableArea between showings.
 */
#include "ScrollCaptureFixture.h"

#include "Scrolling/ScrollHUDPanelController.h"
#include "Scrolling/ScrollHUDView.h"
#include "platform/DesktopGeometry.h"
#include "support/AccessibleControls.h"

#include <QCloseEvent>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QKeyEvent>
#include <QPushButton>

namespace {

class ScrollHUDPanelTest : public ScrollCaptureFixture {
protected:
    // Members start in declaration order, so usableArea is set before panel is built; the base
    // fixture has already made *controller.
    ScrollHUDPanelTest()
        : panel(*controller, [this] { return usableArea; })
    {
    }

    QStringList texts() const { return panel.view()->visibleTexts(); }

    QRectF usableArea { 0, 0, 1000, 700 };
    ScrollHUDPanelController panel;
};

TEST_F(ScrollHUDPanelTest, EachPhaseShowsItsTextsAndButtons)
{
    EXPECT_EQ(texts(), QStringList { "No target selected yet" });
    EXPECT_EQ(panel.window()->windowTitle(), QStringLiteral("Scrolling Capture"));

    // With every wait held, the count stays at zero until step() lets the first wait pass.
    clock.holding = true;
    startOnWindow();
    EXPECT_TRUE(texts().contains(QString::fromUtf8("Capturing\u2026 0 segments so far")));
    EXPECT_TRUE(texts().contains(ScrollCaptureController::preparingStatus));
    EXPECT_TRUE(texts().contains(QString::fromUtf8("Window: Reader \u2014 Long Page")));
    EXPECT_TRUE(texts().contains("Stop and Stitch"));
    ASSERT_TRUE(step());
    // The count changes after the released wait runs, so it is polled.
    ASSERT_TRUE(waitFor([&] { return texts().contains(QString::fromUtf8("Capturing\u2026 1 segments so far")); }));
    EXPECT_TRUE(texts().contains(ScrollCaptureController::scrollingStatus));

    controller->stopAndStitch();
    EXPECT_EQ(texts(), (QStringList { ScrollCaptureController::stitchingStatus, "Cancel" }));
    ASSERT_TRUE(waitFor([&] { return controller->phase().kind == Phase::Kind::idle; }));

    // Failed: the message and Close.
    feedFrames = false;
    // Drops waits still held from the first capture so step() releases one of the new capture;
    // with no frames fed, stopping must end in failed.
    clock.held.clear();
    outcome = SelectionOutcome::ofWindow(window);
    controller->beginSelection();
    ASSERT_TRUE(waitFor([&] { return controller->phase().kind == Phase::Kind::ready; }));
    controller->start();
    ASSERT_TRUE(step());
    ASSERT_TRUE(waitFor([&] { return clock.held.size() == 1; }));
    controller->stopAndStitch();
    ASSERT_TRUE(waitFor([&] { return controller->phase().kind == Phase::Kind::failed; }));
    EXPECT_EQ(texts(), (QStringList { ScrollCaptureController::noFramesMessage, "Close" }));
    panel.view()->closeButton()->click();
    EXPECT_TRUE(phaseIs(Phase::idle()));
}

TEST_F(ScrollHUDPanelTest, AReadyPanelShowsTheTargetAndReturnStarts)
{
    outcome = SelectionOutcome::ofWindow(window);
    controller->beginSelection();
    ASSERT_TRUE(waitFor([&] { return controller->phase().kind == Phase::Kind::ready; }));
    EXPECT_TRUE(texts().contains("Target"));
    EXPECT_TRUE(texts().contains("Start Scrolling Capture"));
    EXPECT_TRUE(texts().contains("Cancel"));

    // Return goes to the panel window, and the phase is checked straight after, so Start acts
    // synchronously.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(panel.window(), &press);
    EXPECT_TRUE(phaseIs(Phase::capturing())) << "Return pressed Start";
    controller->cancel();
}

TEST_F(ScrollHUDPanelTest, AnEmptySummaryIsADash)
{
    // Only the selection service is given, ending in cancelled after 50 ms; all other callbacks
    // are empty.
    ScrollCaptureController bare(
        ScrollCaptureController::Services { engine, displays, streams, scroller, permissions, alerts, clock,
            []() -> QCoro::Task<SelectionOutcome> {
                co_await QCoro::sleepFor(std::chrono::milliseconds(50));
                co_return SelectionOutcome::cancelled();
            },
            {}, {}, {}, 1, {}, {}, {} });
    ScrollHUDView view(bare);
    bare.beginSelection(); // ready while the overlay is up, before any target
    // While that selection runs the phase is ready with no target, and the empty summary is shown
    // as an em dash.
    EXPECT_TRUE(view.visibleTexts().contains(QString(QChar(0x2014))));
    // Lets the cancelled selection return bare to idle before bare and view leave scope.
    ASSERT_TRUE(waitFor([&] { return bare.phase().kind == Phase::Kind::idle; }));
}

TEST_F(ScrollHUDPanelTest, ThePanelSitsTwentyFourPointsInFromTheTopRightAndItsCloseButtonCancels)
{
    panel.show();
    // Compared after DesktopGeometry::toGlobal, in the space usableArea is given in: the frame's
    // right and bottom sit inset from the area's.
    const QRectF global = DesktopGeometry::toGlobal(QRectF(panel.window()->frameGeometry()));
    EXPECT_EQ(global.right(), usableArea.right() - ScrollHUDPanelController::inset);
    EXPECT_EQ(global.bottom(), usableArea.bottom() - ScrollHUDPanelController::inset);
    EXPECT_TRUE(panel.window()->isVisible());
    EXPECT_EQ(panel.visibleFrame(), global) << "where the wheel is not turned";
    EXPECT_TRUE(panel.window()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // A visible panel stays put.
    const QPoint placed = panel.window()->pos();
    // Shrinking the area while shown must not move the panel; only a later showing uses it.
    usableArea = QRectF(0, 0, 800, 600);
    panel.show();
    EXPECT_EQ(panel.window()->pos(), placed);

    outcome = SelectionOutcome::ofWindow(window);
    controller->beginSelection();
    ASSERT_TRUE(waitFor([&] { return controller->phase().kind == Phase::Kind::ready; }));
    // The close is refused, yet the window hides and the controller is cancelled to idle.
    EXPECT_FALSE(panel.window()->close()) << "never closed";
    EXPECT_FALSE(panel.window()->isVisible());
    EXPECT_TRUE(phaseIs(Phase::idle())) << "closing cancels";

    // Shown again: placed anew.
    panel.show();
    // Placed against the 800 × 600 area set above, so the position differs.
    EXPECT_NE(panel.window()->pos(), placed);
}

} // namespace

// Each phase shows other texts and buttons, so the check runs in idle, ready and capturing.
TEST_F(ScrollHUDPanelTest, NothingAScreenReaderMeetsIsNamelessInAnyPhase)
{
    panel.window()->show();
    EXPECT_EQ(AccessibleControls::nameless(panel.window()), QStringList());
    outcome = SelectionOutcome::ofWindow(window);
    controller->beginSelection();
    ASSERT_TRUE(waitFor([&] { return controller->phase().kind == Phase::Kind::ready; }));
    EXPECT_EQ(AccessibleControls::nameless(panel.window()), QStringList());
    controller->start();
    EXPECT_TRUE(phaseIs(Phase::capturing()));
    EXPECT_EQ(AccessibleControls::nameless(panel.window()), QStringList());
    controller->cancel();
}
