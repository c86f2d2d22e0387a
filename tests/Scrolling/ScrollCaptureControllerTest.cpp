/*
 * Tests ScrollCaptureController through ScrollCaptureFixture, whose fakes record what the
 * controller does and answer it: `outcome` answers the next selection, `alerts.answers` picks
 * alert buttons by index, `page` and `deliver` make the frames, and `clock` holds the timed waits.
 * Each test sets these fakes first, then drives the controller with beginSelection, start,
 * stopAndStitch, cancel or dismissError, and checks the recorded phases, panel shows and hides,
 * alerts, scrolls and delivered images. `start` only acts once a selection has left the controller
 * ready. The groups cover choosing a target, permissions, the scroll-and-stitch loop with its ways
 * of ending and failing, and where the wheel is turned.
 */
#include "ScrollCaptureFixture.h"

#include "Capture/CaptureError.h"
#include "platform/DisplayArea.h"

#include <QPainter>

namespace {

using Phase = ScrollCaptureController::Phase;
// The label expected as the last button of several alerts.
const QString cancel = QStringLiteral("Cancel");

// Choosing the target.

TEST_F(ScrollCaptureFixture, ACancelledSelectionGoesBackToIdle)
{
    // Set before beginSelection, because the fixture answers the selection with whatever outcome
    // holds when it runs.
    outcome = SelectionOutcome::cancelled();
    controller->beginSelection();
    ASSERT_TRUE(waitFor([&] { return phaseIs(Phase::idle()); }));
    EXPECT_EQ(phases, (QList<Phase> { Phase::ready(), Phase::idle() })) << "ready while the overlay is up";
    // A cancelled selection never shows the panel and leaves no target behind.
    EXPECT_EQ(panelShows, 0);
    EXPECT_FALSE(controller->target());
}

TEST_F(ScrollCaptureFixture, AChosenWindowIsTheTargetAndShowsThePanel)
{
    outcome = SelectionOutcome::ofWindow(window);
    controller->beginSelection();
    ASSERT_TRUE(waitFor([&] { return panelShows == 1; }));
    EXPECT_TRUE(phaseIs(Phase::ready()));
    // A window target is summarised as "Window: " followed by its application and title.
    EXPECT_EQ(controller->targetSummary(), QString::fromUtf8("Window: Reader \u2014 Long Page"));
    EXPECT_EQ(controller->target()->kind, ScrollCaptureController::Target::Kind::window);

    // Any phase but idle only shows the panel again.
    controller->beginSelection();
    EXPECT_EQ(panelShows, 2);
    EXPECT_EQ(selections, 1);
}

TEST_F(ScrollCaptureFixture, ThePanelsCancelEndsItsSelectionAndAWindowPickedMeanwhileIsNoTarget)
{
    // The panel can be shown in front of the overlay of its own selection (the shortcut
    // pressed again), so its Cancel meets a selection still running.
    for (const bool picked : { false, true }) {
        SCOPED_TRACE(picked ? "a window picked as the cancel came" : "the overlay still up");
        pickedBeforeTheCancel = picked;
        outcome = SelectionOutcome::ofWindow(window);
        holdSelection = true;
        // `selectionsEnded` keeps counting across both passes, so each pass waits for one more
        // than it started with.
        const int ended = selectionsEnded;
        controller->beginSelection();
        ASSERT_TRUE(phaseIs(Phase::ready()));
        controller->beginSelection(); // the shortcut again: the panel, over the overlay
        EXPECT_EQ(panelShows, 1);
        controller->cancel();
        // When a window was already picked as the cancel came, the fixture counts two cancels of
        // the selection rather than one.
        EXPECT_EQ(selectionCancels, picked ? 2 : 1) << "Cancel ends the overlay too";
        ASSERT_TRUE(waitFor([&] { return selectionsEnded == ended + 1; }));
        EXPECT_TRUE(phaseIs(Phase::idle()));
        EXPECT_FALSE(controller->target());
        EXPECT_TRUE(controller->targetSummary().isEmpty());
        EXPECT_FALSE(controller->panelShown());
        // Reset so that the next pass can again expect exactly one panel show.
        panelShows = 0;
    }
}

TEST_F(ScrollCaptureFixture, AnAreaNamesItsTruncatedSizeAndTheApplicationUnderItsCentre)
{
    // 40.7 × 30.2 points must read as 40×30: the fractions are cut off, not rounded (40.7 would
    // round to 41). The window is the one under the area's centre, here 130.35, 915.1.
    outcome = SelectionOutcome::area(QRectF(110, 900, 40.7, 30.2), screen);
    controller->beginSelection();
    ASSERT_TRUE(waitFor([&] { return panelShows == 1; }));
    EXPECT_EQ(controller->targetSummary(), QString::fromUtf8("Area 40\u00D730 px in Reader"));
    EXPECT_TRUE(phaseIs(Phase::ready()));
    EXPECT_EQ(controller->target()->window.id, windowID);
}

TEST_F(ScrollCaptureFixture, TheWindowListedLaterWinsAndOnlyTheTopEdgeBelongsToAWindow)
{
    // A copy of the same window under another id and application name. Appended after the
    // original, it stacks in front, so any point inside both must name "Front".
    WindowRecord front = backend.content.windows.first();
    front.windowID = 78;
    front.owningApplication->applicationName = QStringLiteral("Front");
    backend.content.windows.append(front); // listed later: in front
    // The windows span y 880 < y ≤ 980 in global points.
    const auto summaryFor = [&](QPointF centre) {
        outcome = SelectionOutcome::area(QRectF(centre.x() - 10, centre.y() - 10, 20, 20), screen);
        // Button 1 of the no-window alert is Cancel, so a point outside every window ends without
        // a screenshot.
        alerts.answers = { 1 };
        const int before = int(alerts.shown.size());
        panelShows = 0;
        controller->beginSelection();
        // The wait ends on either the panel or a new alert, so the same helper serves points
        // inside and outside a window.
        waitFor([&] { return panelShows == 1 || int(alerts.shown.size()) > before; });
        waitFor([&] { return phaseIs(Phase::idle()) || phaseIs(Phase::ready()); });
        const QString summary = panelShows == 1 ? controller->targetSummary() : QStringLiteral("none");
        // Back to idle before the next point; in any other phase beginSelection would only show
        // the panel again.
        controller->cancel();
        return summary;
    };
    EXPECT_EQ(summaryFor(QPointF(120, 930)), QString::fromUtf8("Area 20\u00D720 px in Front"));
    EXPECT_EQ(summaryFor(QPointF(120, 980)), QString::fromUtf8("Area 20\u00D720 px in Front")) << "top edge";
    // y 880 is the excluded lower bound of the windows, so no window is found and the helper
    // returns "none".
    EXPECT_EQ(summaryFor(QPointF(120, 880)), QStringLiteral("none")) << "bottom edge";
}

TEST_F(ScrollCaptureFixture, AnAreaWithoutAWindowOffersASingleScreenshot)
{
    const QRectF area(1000, 100, 50, 50);
    outcome = SelectionOutcome::area(area, screen);
    // Button 0, "Take a Single Screenshot": the area is shot as it stands and delivered under the
    // fallback subtitle.
    alerts.answers = { 0 };
    controller->beginSelection();
    ASSERT_TRUE(waitFor([&] { return delivered.size() == 1; }));
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].title, QStringLiteral("No scrollable window was found in the selected area"));
    EXPECT_EQ(alerts.shown[0].text, QStringLiteral("You can take a single screenshot of this area instead"));
    EXPECT_EQ(alerts.shown[0].buttons, (QStringList { "Take a Single Screenshot", cancel }));
    // The failure phase is passed through on the way, before the controller settles back at idle.
    EXPECT_TRUE(phases.contains(Phase::failed(ScrollCaptureController::noWindowInAreaMessage)));
    EXPECT_TRUE(phaseIs(Phase::idle()));
    EXPECT_EQ(areaShots, QList<QRectF> { area });
    EXPECT_EQ(delivered[0].subtitle, QStringLiteral("Single Screenshot (fallback)"));

    // Cancel: idle, nothing taken. A failed shot: the "Capture failed" alert.
    alerts.answers = { 1 };
    controller->beginSelection();
    // With Cancel the second alert ends the attempt, and no second area shot is taken.
    ASSERT_TRUE(waitFor([&] { return alerts.shown.size() == 2 && phaseIs(Phase::idle()); }));
    EXPECT_EQ(areaShots.size(), 1);
    shotError = CaptureError::captureFailed(QStringLiteral("The display went away"));
    alerts.answers = { 0 };
    controller->beginSelection();
    // Four alerts by now: the two earlier ones, this attempt's no-window alert answered with the
    // screenshot, and then the "Capture failed" alert for the shot that failed.
    ASSERT_TRUE(waitFor([&] { return alerts.shown.size() == 4; }));
    EXPECT_EQ(alerts.shown[3].title, QStringLiteral("Capture failed"));
    EXPECT_EQ(alerts.shown[3].buttons, QStringList {});
    // The failed shot delivers nothing, so the count stays at the first screenshot's 1.
    EXPECT_EQ(delivered.size(), 1);
}

TEST_F(ScrollCaptureFixture, AFailedContentQueryCountsAsNoWindow)
{
    // A content query that fails is handled like a query that finds no window under the area.
    backend.contentError = AppError(QStringLiteral("no server"));
    outcome = SelectionOutcome::area(QRectF(110, 900, 20, 20), screen);
    alerts.answers = { 1 };
    controller->beginSelection();
    ASSERT_TRUE(waitFor([&] { return alerts.shown.size() == 1 && phaseIs(Phase::idle()); }));
    EXPECT_EQ(alerts.shown[0].title, ScrollCaptureController::noWindowInAreaMessage);
}

// Starting and permissions.

TEST_F(ScrollCaptureFixture, StartIsIgnoredUnlessATargetIsReady)
{
    // Without any selection, start leaves the controller idle.
    controller->start();
    EXPECT_TRUE(phaseIs(Phase::idle()));
    // A target kept from an earlier selection does not make idle ready.
    outcome = SelectionOutcome::ofWindow(window);
    controller->beginSelection();
    ASSERT_TRUE(waitFor([&] { return controller->target().has_value(); }));
    controller->cancel();
    controller->start();
    EXPECT_TRUE(phaseIs(Phase::idle()));
    // Lets any queued work run before checking that start made no stream.
    QCoreApplication::processEvents();
    EXPECT_EQ(streams.streamsMade(), 0);
}

TEST_F(ScrollCaptureFixture, MissingScreenCaptureAskesForItAndStaysReady)
{
    permissions.screenCapture = false;
    alerts.answers = { 0 };
    // Button 0 opens the desktop settings at the screen capture pane.
    startOnWindow();
    // Start moves to capturing at once, with the preparing status, before the permission check has
    // answered.
    EXPECT_TRUE(phaseIs(Phase::capturing()));
    EXPECT_EQ(controller->framesCollected(), 0);
    EXPECT_EQ(controller->statusText(), ScrollCaptureController::preparingStatus);
    ASSERT_TRUE(waitFor([&] { return phaseIs(Phase::ready()); }));
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].title, QStringLiteral("Screen Recording permission required"));
    EXPECT_EQ(alerts.shown[0].text,
        QStringLiteral("Grant this app access in the desktop's settings (screen sharing and privacy) (you may need to "
                       "reopen the app afterwards)"));
    EXPECT_EQ(alerts.shown[0].buttons, (QStringList { "Open Desktop Settings", cancel }));
    EXPECT_EQ(permissions.openedPanes, std::vector<PermissionService::Pane> { PermissionService::Pane::screenCapture });
    EXPECT_EQ(permissions.screenCaptureRequests, 1);
    // A missing permission ends the attempt before any capture stream is made.
    EXPECT_EQ(streams.streamsMade(), 0);
}

TEST_F(ScrollCaptureFixture, ScreenCaptureGrantedByTheRequestStillChecksAccessibility)
{
    permissions.screenCapture = false;
    permissions.screenCaptureRequestGrants = true;
    permissions.accessibility = false;
    // Button 2 of the three-button accessibility alert is Cancel.
    alerts.answers = { 2 };
    startOnWindow();
    ASSERT_TRUE(waitFor([&] { return phaseIs(Phase::ready()); }));
    ASSERT_EQ(alerts.shown.size(), 1u);
    // Only the accessibility alert is shown; the screen capture request granted access, so it
    // raised no alert of its own.
    EXPECT_EQ(alerts.shown[0].title, QStringLiteral("Accessibility permission is required to scroll automatically"));
}

TEST_F(ScrollCaptureFixture, TheAccessibilityAlertOpensSettingsOrTakesASingleScreenshot)
{
    permissions.accessibility = false;
    alerts.answers = { 0 };
    startOnWindow();
    ASSERT_TRUE(waitFor([&] { return phaseIs(Phase::ready()); }));
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].text,
        QStringLiteral("The app has to send scroll commands to the target app, which the X server only allows "
                       "through its XTest extension. If you would rather not grant it, take a single screenshot "
                       "instead."));
    EXPECT_EQ(alerts.shown[0].buttons, (QStringList { "Open Desktop Settings", "Take a Single Screenshot", cancel }));
    EXPECT_EQ(permissions.openedPanes, std::vector<PermissionService::Pane> { PermissionService::Pane::accessibility });

    // Start can be pressed again; this time the single screenshot.
    alerts.answers = { 1 };
    // Button 1, "Take a Single Screenshot": the window is shot by its id, with no stream and no
    // scrolling.
    controller->start();
    ASSERT_TRUE(waitFor([&] { return delivered.size() == 1; }));
    EXPECT_TRUE(phaseIs(Phase::idle()));
    EXPECT_EQ(windowShots, QList<quint32> { windowID });
    EXPECT_EQ(delivered[0].subtitle, QStringLiteral("Single Screenshot (fallback)"));
    EXPECT_GE(panelHides, 1);
    EXPECT_EQ(streams.streamsMade(), 0);
}

// The loop.

TEST_F(ScrollCaptureFixture, ALongPageIsScrolledToItsEndAndDeliveredWhole)
{
    startOnWindow();
    ASSERT_TRUE(waitFor([&] { return delivered.size() == 1; }));
    const FakeCaptureStream* stream = streams.lastStream();
    // A window target is streamed through a window filter at the view's 64 × 100 size, with no
    // cursor and no audio, at most one frame each tenth of a second, and four frames queued.
    EXPECT_EQ(stream->filter.kind, ContentFilter::Kind::window);
    EXPECT_EQ(stream->filter.window->windowID, windowID);
    EXPECT_EQ(stream->configuration.width, 64);
    EXPECT_EQ(stream->configuration.height, 100);
    EXPECT_FALSE(stream->configuration.showsCursor);
    EXPECT_FALSE(stream->configuration.capturesAudio);
    EXPECT_EQ(stream->configuration.minimumFrameInterval.value, 1);
    EXPECT_EQ(stream->configuration.minimumFrameInterval.timescale, 10);
    EXPECT_EQ(stream->configuration.queueDepth, 4);
    EXPECT_TRUE(waitFor([&] { return stream->stopCount() == 1; }));

    // The target window is activated before it is scrolled.
    EXPECT_EQ(scroller.activated, QList<quint32> { windowID });
    EXPECT_EQ(clock.requested.first(), 600);
    EXPECT_EQ(clock.requested.last(), 700);
    // One notch while nothing is measured, then as many 20-row notches as come closest to
    // half the 100-row view: 3.
    ASSERT_GE(scroller.scrolls.size(), 2);
    EXPECT_EQ(scroller.scrolls[0].notches, 1);
    // The first step measured 20 rows a notch; half the view is 50 rows, i.e. 2.5 notches, which
    // rounds up to 3, and 60 rows stays within 75, three quarters of the view.
    EXPECT_EQ(scroller.scrolls[1].notches, 3);
    EXPECT_EQ(scroller.scrolls[0].at, window.frame.center());
    // The pointer is moved to the window centre to scroll, and put back afterwards through a
    // single restore.
    EXPECT_EQ(scroller.pointer, QPoint(5, 7)) << "the pointer is back where it was";
    EXPECT_EQ(scroller.restores, 1);

    // 400 rows: the first view, 20 rows, then 60 at a time to the end; four unchanged views end it.
    const int segments = 1 + 1 + 5;
    EXPECT_EQ(delivered[0].subtitle, QStringLiteral("Scrolling capture, %1 segments").arg(segments));
    EXPECT_EQ(controller->framesCollected(), segments);
    EXPECT_EQ(delivered[0].image.convertToFormat(QImage::Format_RGB32), page.content);
    EXPECT_TRUE(phaseIs(Phase::idle()));
    EXPECT_EQ(panelHides, 1);
    EXPECT_EQ(alerts.shown.size(), 0u);
    EXPECT_FALSE(controller->latestPreview().isNull());
    // The loop ended by itself: capturing until the stitched image was delivered.
    EXPECT_FALSE(phases.contains(Phase::processing()));
}

TEST_F(ScrollCaptureFixture, FourUnchangedFramesEndAPageThatCannotScroll)
{
    // The page is exactly one view tall, so no scroll moves it; four unchanged views end the loop
    // with the first frame alone.
    page.content = FakePage::pageOf(64, 100);
    startOnWindow();
    ASSERT_TRUE(waitFor([&] { return delivered.size() == 1; }));
    EXPECT_EQ(scroller.scrolls.size(), 4);
    EXPECT_EQ(delivered[0].subtitle, QStringLiteral("Scrolling capture, 1 segments"));
}

TEST_F(ScrollCaptureFixture, NoMoreThanEightyFramesAreKept)
{
    // A notch of 80 rows is more than half the 100-row view: one notch a step, 85 steps of page.
    page.notchRows = 80;
    // 85 steps of page would need 86 frames; the loop stops at 80 frames, after 79 scrolls. The
    // wait is given 30 s for the many steps.
    page.content = FakePage::pageOf(64, 100 + 85 * 80);
    startOnWindow();
    ASSERT_TRUE(waitFor([&] { return delivered.size() == 1; }, 30000));
    EXPECT_EQ(delivered[0].subtitle, QStringLiteral("Scrolling capture, 80 segments"));
    EXPECT_EQ(scroller.scrolls.size(), 79);
}

TEST_F(ScrollCaptureFixture, StopAndStitchBeforeAnyFrameShowsThatThereIsNothingToStitch)
{
    // With no frames fed, the loop stays held at its first step's wait.
    feedFrames = false;
    ASSERT_TRUE(startAndPass(1)); // the 0.6 s wait; held at the first step's wait
    EXPECT_EQ(controller->statusText(), ScrollCaptureController::scrollingStatus);
    controller->stopAndStitch();
    EXPECT_TRUE(phaseIs(Phase::processing()));
    EXPECT_EQ(controller->statusText(), ScrollCaptureController::stitchingStatus);
    ASSERT_TRUE(waitFor([&] { return phaseIs(Phase::failed(ScrollCaptureController::noFramesMessage)); }));
    // The failure stays on the panel until dismissError, which returns to idle and then hides the
    // panel.
    EXPECT_EQ(panelHides, 0) << "the panel shows the failure";
    EXPECT_EQ(scroller.restores, 1);
    controller->dismissError();
    EXPECT_TRUE(phaseIs(Phase::idle()));
    EXPECT_EQ(panelHides, 1);
}

TEST_F(ScrollCaptureFixture, StopAndStitchStitchesWhatWasKept)
{
    ASSERT_TRUE(startAndPass(3));
    EXPECT_EQ(controller->framesCollected(), 3);
    controller->stopAndStitch();
    ASSERT_TRUE(waitFor([&] { return delivered.size() == 1; }));
    EXPECT_EQ(delivered[0].subtitle, QStringLiteral("Scrolling capture, 3 segments"));
    // Three frames cover 100 + 20 + 60 = 180 rows of the page from its top.
    EXPECT_EQ(delivered[0].image.convertToFormat(QImage::Format_RGB32), page.content.copy(0, 0, 64, 180));
    EXPECT_TRUE(phases.contains(Phase::processing()));
    EXPECT_TRUE(phaseIs(Phase::idle()));
    EXPECT_EQ(scroller.pointer, QPoint(5, 7));
}

TEST_F(ScrollCaptureFixture, CancelWhileCapturingStopsEverythingWithoutAResult)
{
    ASSERT_TRUE(startAndPass(2));
    EXPECT_EQ(controller->framesCollected(), 2);
    controller->cancel();
    // Cancel goes idle and hides the panel at once; restoring the pointer and stopping the stream
    // follow asynchronously, which is why both are waited for.
    EXPECT_TRUE(phaseIs(Phase::idle()));
    EXPECT_EQ(panelHides, 1);
    ASSERT_TRUE(waitFor([&] { return scroller.restores == 1; }));
    EXPECT_TRUE(waitFor([&] { return streams.lastStream()->stopCount() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered.size(), 0);
    EXPECT_EQ(alerts.shown.size(), 0u);
    EXPECT_EQ(scroller.pointer, QPoint(5, 7));
    // A cancelled capture never starts stitching, so nothing is delivered and no alert is shown.
    EXPECT_FALSE(stitchStarted);
}

TEST_F(ScrollCaptureFixture, CancelDuringTheSetUpLeavesNothingRunning)
{
    ASSERT_TRUE(startAndPass(0)); // held at the 0.6 s wait
    controller->cancel();
    // Firing the held 0.6 s wait after the cancel checks that the work queued after it scrolls
    // nothing and stops the stream.
    clock.fireNext();
    ASSERT_TRUE(waitFor([&] { return streams.lastStream()->stopCount() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(scroller.scrolls.isEmpty());
    EXPECT_TRUE(phaseIs(Phase::idle()));
}

TEST_F(ScrollCaptureFixture, CancelWhileStitchingStillDelivers)
{
    // Keeps the stitch running until released, so that cancel arrives in the middle of it.
    holdStitch = true;
    startOnWindow();
    ASSERT_TRUE(waitFor([&] { return stitchStarted.load(); }));
    EXPECT_TRUE(phaseIs(Phase::capturing())) << "a loop that ended by itself stitches while capturing";
    controller->cancel();
    EXPECT_TRUE(phaseIs(Phase::idle()));
    EXPECT_EQ(panelHides, 1);
    holdStitch = false;
    // The stitch that was already running still delivers after the cancel.
    ASSERT_TRUE(waitFor([&] { return delivered.size() == 1; }));
    EXPECT_TRUE(delivered[0].subtitle.startsWith("Scrolling capture, "));
}

TEST_F(ScrollCaptureFixture, AFailedStitchDeliversTheFirstOfTheTallestFrames)
{
    const QImage a(10, 20, QImage::Format_RGB32), b(10, 30, QImage::Format_RGB32), c(10, 30, QImage::Format_RGB32);
    // constBits tells which QImage came back: of b and c, equally tall, the first is returned, and
    // a single frame is returned as it is.
    EXPECT_EQ(ScrollCaptureController::tallestFrame({ a, b, c }).constBits(), b.constBits());
    EXPECT_EQ(ScrollCaptureController::tallestFrame({ a }).constBits(), a.constBits());

    failStitch = true;
    startOnWindow();
    ASSERT_TRUE(waitFor([&] { return delivered.size() == 1 && alerts.shown.size() == 1; }));
    EXPECT_EQ(delivered[0].subtitle, QStringLiteral("Scrolling capture (some segments could not be stitched)"));
    // All of the frames are one view tall, so the fallback is the first frame, i.e. the page's top
    // 100 rows.
    EXPECT_EQ(delivered[0].image, page.content.copy(0, 0, 64, 100)) << "all frames are equally tall: the first";
    EXPECT_EQ(alerts.shown[0].title, QStringLiteral("Stitching the scrolling capture failed"));
    EXPECT_EQ(alerts.shown[0].text,
        QString::fromUtf8("The last captured frame was opened in the editor instead \u2014 some content, such as "
                          "sticky headers, makes the overlap hard to detect"));
    EXPECT_TRUE(phaseIs(Phase::idle()));
}

TEST_F(ScrollCaptureFixture, AStreamErrorWithFramesStitchesThem)
{
    ASSERT_TRUE(startAndPass(2));
    EXPECT_EQ(controller->framesCollected(), 2);
    // The system stops the stream with two frames kept: the failure phase is passed through, and
    // the frames are still stitched and delivered.
    streams.lastStream()->stopBySystem(AppError(QStringLiteral("The window was closed")));
    ASSERT_TRUE(waitFor([&] { return delivered.size() == 1; }));
    EXPECT_TRUE(
        phases.contains(Phase::failed(QStringLiteral("The capture stopped unexpectedly: The window was closed"))));
    EXPECT_EQ(delivered[0].subtitle, QStringLiteral("Scrolling capture, 2 segments"));
    EXPECT_TRUE(phaseIs(Phase::idle()));
    EXPECT_EQ(scroller.pointer, QPoint(5, 7));
}

TEST_F(ScrollCaptureFixture, AStreamErrorWithoutFramesOffersASingleScreenshot)
{
    feedFrames = false;
    ASSERT_TRUE(startAndPass(2));
    EXPECT_EQ(scroller.scrolls.size(), 2);
    // Button 1 of this alert is "Close", so nothing is taken after the failure.
    alerts.answers = { 1 };
    streams.lastStream()->stopBySystem(AppError(QStringLiteral("gone")));
    ASSERT_TRUE(waitFor([&] { return alerts.shown.size() == 1 && phaseIs(Phase::idle()); }));
    EXPECT_TRUE(phases.contains(Phase::failed(QStringLiteral("The capture stopped unexpectedly: gone"))));
    // With no frames, the stream's failure is followed by the message that the page did not
    // scroll.
    EXPECT_TRUE(phases.contains(Phase::failed(ScrollCaptureController::didNotScrollMessage)));
    EXPECT_EQ(alerts.shown[0].title, QStringLiteral("Scrolling capture failed"));
    EXPECT_EQ(alerts.shown[0].buttons, (QStringList { "Take a Single Screenshot", "Close" }));
    EXPECT_EQ(panelHides, 1);
    EXPECT_TRUE(delivered.isEmpty());
}

TEST_F(ScrollCaptureFixture, SetUpFailuresAreShownAsCouldNotStart)
{
    backend.contentError = AppError(QStringLiteral("no server"));
    startOnWindow();
    // Each set-up failure is shown as "Could not start the capture: " followed by the error's
    // text.
    ASSERT_TRUE(
        waitFor([&] { return phaseIs(Phase::failed(QStringLiteral("Could not start the capture: no server"))); }));
    backend.contentError.reset();
    // dismissError returns to idle, so the next beginSelection starts a new selection.
    controller->dismissError();

    streams.startError = AppError(QStringLiteral("window gone"));
    outcome = SelectionOutcome::ofWindow(window);
    controller->beginSelection();
    // panelShows is never reset in this test, so the second and third selections expect counts of
    // 2 and 3.
    ASSERT_TRUE(waitFor([&] { return phaseIs(Phase::ready()) && panelShows == 2; }));
    controller->start();
    ASSERT_TRUE(
        waitFor([&] { return phaseIs(Phase::failed(QStringLiteral("Could not start the capture: window gone"))); }));
    controller->dismissError();
    streams.startError.reset();

    // An area on a display the content no longer lists.
    backend.content.displays.clear();
    outcome = SelectionOutcome::area(QRectF(110, 900, 20, 20), screen);
    controller->beginSelection();
    ASSERT_TRUE(waitFor([&] { return phaseIs(Phase::ready()) && panelShows == 3; }));
    controller->start();
    ASSERT_TRUE(waitFor([&] {
        return phaseIs(Phase::failed(QStringLiteral("Could not start the capture: No display matches the selected area "
                                                    "(a display may have been disconnected)")));
    }));
}

TEST_F(ScrollCaptureFixture, AnAreaIsCutFromTheWholeDisplayAndScrolledAtItsCentre)
{
    const ScreenInfo retina = FakeScreenProvider::screen(1, QRectF(0, 0, 1440, 900), 2.0);
    // Points are flipped from y up to y down and scaled by 2: the top 900 − 200 − 300 = 400
    // becomes 800, x 100 becomes 200, and 400 × 300 becomes 800 × 600.
    EXPECT_EQ(DisplayArea::pixelRect(QRectF(100, 200, 400, 300), retina), QRectF(200, 800, 800, 600));

    // The page is shown at 100,100 (y down) on the display; the area covers 64 × 80 of it.
    feedFrames = false;
    // On the 1080-pixel display this area's top is at 1080 − 890 − 80 = 110 pixels, i.e. 10 rows
    // into the view drawn at y 100, and its left edge is the view's first column.
    const QRectF area(100, 1080 - 190, 64, 80);
    outcome = SelectionOutcome::area(area, screen);
    const auto display = [&] {
        QImage full(1920, 1080, QImage::Format_RGB32);
        full.fill(Qt::black);
        QPainter(&full).drawImage(100, 100, page.view());
        return full;
    };
    // With the fixture's own frames off, each activation and each scroll delivers the whole
    // display with the page's current view drawn into it.
    scroller.onActivate = [&](quint32) { deliver(display()); };
    scroller.onScroll = [&](int notches) {
        page.scroll(notches);
        deliver(display());
    };
    controller->beginSelection();
    ASSERT_TRUE(waitFor([&] { return controller->target().has_value(); }));
    controller->start();
    ASSERT_TRUE(waitFor([&] { return delivered.size() == 1; }));
    const FakeCaptureStream* stream = streams.lastStream();
    // An area target streams the whole display at full size; the area is cut from every frame.
    EXPECT_EQ(stream->filter.kind, ContentFilter::Kind::display);
    EXPECT_EQ(stream->configuration.width, 1920);
    EXPECT_EQ(stream->configuration.height, 1080);
    EXPECT_EQ(scroller.scrolls[0].at, area.center());
    const QImage result = delivered[0].image.convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(result.width(), 64);
    // Rows 10 to 89 of the view first, then on to the page's end less the last 10 rows.
    EXPECT_EQ(result, page.content.copy(0, 10, 64, 400 - 20));
}

} // namespace

// Screen pixels leave their fourth byte undefined and it changes between frames; lines that
// differ only between the stitcher's sampled pixels then still measure the notch and stitch whole.
TEST_F(ScrollCaptureFixture, AnUndefinedFourthByteOfScreenPixelsChangesNothing)
{
    QImage content(64, 400, QImage::Format_RGB32);
    content.fill(Qt::white);
    // Rows 0 to 6 of every ten get a black bar at x 20 to 49; columns 1 to 9 hold bits 0 to 8 of
    // the row number, so no two of the 400 rows (fewer than 512) are alike.
    for (int y = 0; y < content.height(); ++y) {
        if (y % 10 < 7)
            std::fill_n(reinterpret_cast<QRgb*>(content.scanLine(y)) + 20, 30, qRgb(0, 0, 0));
        for (int bit = 0; bit < 9; ++bit)
            content.setPixel(1 + bit, y, (y >> bit) & 1 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    }
    page.content = content;
    int frame = 0;
    scroller.onScroll = [&](int notches) {
        page.scroll(notches);
        QImage view = page.view();
        ++frame;
        for (int y = 0; y < view.height(); ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(view.scanLine(y));
            for (int x = 0; x < view.width(); ++x)
                row[x] = (row[x] & 0x00ffffffu) | (quint32((x * 7 + y + frame * 13) & 0xff) << 24);
        }
        deliver(view);
    };
    startOnWindow();
    ASSERT_TRUE(waitFor([&] { return delivered.size() == 1; }));
    ASSERT_GE(scroller.scrolls.size(), 2);
    // The notch count matches the plain 400-row page's 3, so the changing byte did not disturb the
    // measurement.
    EXPECT_EQ(scroller.scrolls[1].notches, 3);
    EXPECT_EQ(delivered[0].image.convertToFormat(QImage::Format_RGB32), content);
}

namespace {

// A step that jumps past the whole view leaves frames that must overlap and do not: the
// stitched part before it comes with the failure's subtitle and alert, never as a success.
TEST_F(ScrollCaptureFixture, FramesThatDoNotOverlapFailThroughTheStitchingFailure)
{
    page.content = FakePage::pageOf(64, 700);
    int scrolls = 0;
    scroller.onScroll = [&](int notches) {
        page.scroll(notches);
        // On the third scroll the page jumps 150 rows further: the view at 290 leaves a gap after
        // the previous view's rows 80 to 179.
        if (++scrolls == 3)
            page.offset += 150;
        deliver(page.view());
    };
    startOnWindow();
    ASSERT_TRUE(waitFor([&] { return delivered.size() == 1 && alerts.shown.size() == 1; }));
    EXPECT_EQ(delivered[0].subtitle, QStringLiteral("Scrolling capture (some segments could not be stitched)"));
    EXPECT_EQ(alerts.shown[0].title, QStringLiteral("Stitching the scrolling capture failed"));
    // 20 rows, then 60: the views before the jump, joined.
    EXPECT_EQ(delivered[0].image.convertToFormat(QImage::Format_RGB32), page.content.copy(0, 0, 64, 180));
    EXPECT_TRUE(phaseIs(Phase::idle()));
}

// A view that is still being drawn when the step's wait ends (its lower half still blank) is
// not taken: the loop waits until two frames in a row agree.
TEST_F(ScrollCaptureFixture, FramesAreTakenOnceTheViewHasSettled)
{
    const auto halfDrawn = [&] {
        QImage view = page.view();
        // The lower 50 rows are blanked, as on a view that is only half drawn.
        QPainter(&view).fillRect(0, 50, 64, 50, Qt::white);
        return view;
    };
    scroller.onScroll = [&](int notches) {
        page.scroll(notches);
        deliver(halfDrawn());
    };
    clock.onSchedule = [&](int milliseconds) {
        // Each settle check receives the full view, so the first check gives the half-drawn frame
        // a successor that differs and the second gives an equal frame.
        if (milliseconds == ScrollCaptureSession::settleCheckMs)
            deliver(page.view());
    };
    startOnWindow();
    ASSERT_TRUE(waitFor([&] { return delivered.size() == 1; }));
    EXPECT_EQ(delivered[0].subtitle, QStringLiteral("Scrolling capture, 7 segments"));
    EXPECT_EQ(delivered[0].image.convertToFormat(QImage::Format_RGB32), page.content);
    // Each step waits for its second equal frame and no longer.
    EXPECT_EQ(clock.requested.count(ScrollCaptureSession::settleCheckMs), 2 * scroller.scrolls.size());
}

// A view that never settles (an animation) is taken at the timeout, step after step.
TEST_F(ScrollCaptureFixture, AViewThatNeverSettlesIsTakenAtTheTimeout)
{
    int tick = 0;
    clock.onSchedule = [&](int milliseconds) {
        if (milliseconds != ScrollCaptureSession::settleCheckMs)
            return;
        QImage view = page.view();
        ++tick;
        // Pixel 0,0 changes with every check, so no two frames in a row are ever equal.
        view.setPixel(0, 0, qRgb(tick % 2 ? 255 : 0, 0, tick % 256));
        deliver(view);
    };
    startOnWindow();
    ASSERT_TRUE(waitFor([&] { return delivered.size() == 1; }));
    EXPECT_TRUE(delivered[0].subtitle.startsWith(QStringLiteral("Scrolling capture, ")));
    const int checksPerStep = ScrollCaptureSession::settleTimeoutMs / ScrollCaptureSession::settleCheckMs;
    // Every step runs its checks until the timeout, so the total is a whole multiple of the checks
    // per step.
    EXPECT_EQ(clock.requested.count(ScrollCaptureSession::settleCheckMs) % checksPerStep, 0);
    EXPECT_GE(clock.requested.count(ScrollCaptureSession::settleCheckMs), checksPerStep);
}

// Once the stitched image reaches the height cap, more frames would be thrown away: the loop
// ends there rather than at 80 frames.
TEST_F(ScrollCaptureFixture, TheLoopEndsWhenTheImageIsFull)
{
    page.viewHeight = 1000;
    // A notch of 100 rows in a 1000-row view: once it is measured, each step turns 5 notches, i.e.
    // 500 rows.
    page.notchRows = 100;
    page.content = FakePage::pageOf(64, 60000);
    startOnWindow();
    ASSERT_TRUE(waitFor([&] { return delivered.size() == 1; }, 30000));
    // 1000 rows, 100 more, then 500 a step: the 47th step reaches 24,000 rows.
    EXPECT_EQ(scroller.scrolls.size(), 47);
    EXPECT_EQ(delivered[0].subtitle, QStringLiteral("Scrolling capture, 48 segments"));
    const QImage image = delivered[0].image.convertToFormat(QImage::Format_RGB32);
    // 1,100 rows after the first step, plus 500 for each of the next 45 steps: 23,600.
    EXPECT_EQ(image.height(), 23600);
    EXPECT_EQ(image, page.content.copy(0, 0, 64, 23600));
}

struct WheelCase {
    // The label that names the case in the test output.
    const char* name;
    QRectF area;
    // Rectangles of our own windows that the wheel point must avoid.
    QList<QRectF> covered;
    // The point that wheelPoint is expected to return for the area.
    QPointF expected;
};

class WheelPointTest : public ::testing::TestWithParam<WheelCase> { };

TEST_P(WheelPointTest, TurnsTheWheelWhereNothingOfOursCovers)
{
    // wheelPoint is checked directly, apart from any capture.
    EXPECT_EQ(ScrollCaptureSession::wheelPoint(GetParam().area, GetParam().covered), GetParam().expected);
}

// The panel covering x ≥ 180 leaves the strip 0 to 180, centred at 90; covering y ≥ 100 leaves the
// band 0 to 100, centred at 50; when everything is covered the area's centre is kept.
INSTANTIATE_TEST_SUITE_P(ScrollCaptureController, WheelPointTest,
    ::testing::Values(WheelCase { "nothingCovers", QRectF(0, 0, 400, 300), {}, QPointF(200, 150) },
        WheelCase { "panelAwayFromTheCentre", QRectF(0, 0, 400, 300), { QRectF(500, 0, 380, 300) }, QPointF(200, 150) },
        // A small screen: the panel over the right half leaves the left part.
        WheelCase { "panelOverTheCentre", QRectF(0, 0, 400, 300), { QRectF(180, 100, 380, 300) }, QPointF(90, 150) },
        WheelCase { "panelOverTheUpperPart", QRectF(0, 0, 400, 300), { QRectF(-10, 100, 500, 300) }, QPointF(200, 50) },
        WheelCase { "everythingCovered", QRectF(0, 0, 400, 300), { QRectF(-10, -10, 500, 500) }, QPointF(200, 150) }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScrollCaptureFixture, TheWheelIsTurnedBesideTheProgressPanel)
{
    // The panel covers the window's centre and its right part.
    ownWindows = { QRectF(window.frame.center().x() - 10, window.frame.top() - 50, 400, 400) };
    startOnWindow();
    ASSERT_TRUE(waitFor([&] { return delivered.size() == 1; }));
    ASSERT_FALSE(scroller.scrolls.isEmpty());
    // Every scroll must land inside the window and outside the panel, and the page must still be
    // delivered whole.
    for (const auto& scroll : scroller.scrolls) {
        EXPECT_TRUE(window.frame.contains(scroll.at));
        EXPECT_FALSE(ownWindows[0].contains(scroll.at));
    }
    EXPECT_EQ(delivered[0].image.convertToFormat(QImage::Format_RGB32), page.content);
}

} // namespace
