/*
 * Exercises RecordingPanelModel against the fixture's fakes: screens, permissions, alerts, save
 * panel, writers, streams and a queue of overlay outcomes that each runPick consumes. Each test
 * arranges the fakes or settings, drives the model (setters, runPick, start, stop, cancel,
 * chooseDestination), then checks readiness, summaries, the built capture target, the error line,
 * the destination file and the engine state. Asynchronous steps are awaited either through
 * AwaitTask::result or by polling with waitFor and waitForState up to engineTimeoutMs.
 * Table-driven tests reuse one fixture across rows, so anything a row changes carries into the
 * next unless the loop puts it back.
 */
#include "RecordingPanelFixture.h"

#include "support/LogCapture.h"

#include "Capture/CaptureError.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QWidget>

using namespace RecordingTestSupport;
using Kind = RecordingState::Kind;
using Source = RecordingPanelModel::SourceKind;
using Type = CaptureStreamOutput::Type;

namespace {

// Sets the id to 7 on both the info and its inner window, so pickedWindow()->id and the window
// filter's windowID can each be checked against 7. The default frame of 400×300 points at (100,
// 100) lies inside the 1512×982 built-in screen, so the window counts as on that screen.
WindowInfo notesWindow(QRectF frame = { 100, 100, 400, 300 })
{
    WindowInfo window;
    window.id = 7;
    window.window.windowID = 7;
    window.frame = frame;
    window.appName = "Notes";
    window.title = "Shopping";
    return window;
}

// A name taken within the same second carries a number.
const QRegularExpression defaultName(R"(^Screen Recording \d{4}-\d\d-\d\d at \d\d\.\d\d\.\d\d( \d+)?\.mp4$)");

// Adds nothing to the fixture; it exists to give these tests their own suite name.
class RecordingPanelModelTest : public RecordingPanelFixture { };

// The iteration order of allSourceKinds is the order of the segment titles, and sourceKind matches
// titles case-sensitively, so "area" finds nothing.
TEST_F(RecordingPanelModelTest, SourceKindsAreTheSegmentTitlesInOrder)
{
    QStringList titles;
    for (Source kind : RecordingPanelModel::allSourceKinds)
        titles << RecordingPanelModel::rawValue(kind);
    EXPECT_EQ(titles, (QStringList { "Full screen", "Window", "Area" }));
    EXPECT_EQ(RecordingPanelModel::sourceKind("Area"), Source::area);
    EXPECT_EQ(RecordingPanelModel::sourceKind("area"), std::nullopt);
}

TEST_F(RecordingPanelModelTest, ASetterAnnouncesOnlyAChangedValue)
{
    RecordingPanelModel& m = model();
    // The engine's first values arrive one turn after the model is made.
    QCoreApplication::processEvents();
    int announced = 0;
    QObject::connect(&m, &RecordingPanelModel::changed, [&] { ++announced; });
    // Each row pairs a setter with a check of its result. The microphone row sets the negation of
    // the settings default, so its first call is a change whatever that default is. The screen row
    // stores index 3 even though no such screen exists.
    const struct {
        const char* name;
        std::function<void()> set;
        std::function<bool()> holds;
    } cases[] = {
        { "source", [&] { m.setSource(Source::area); }, [&] { return m.source() == Source::area; } },
        { "screen", [&] { m.setSelectedScreenIndex(3); }, [&] { return m.selectedScreenIndex() == 3; } },
        { "microphone", [&] { m.setUseMic(!settings.recordMicDefault()); },
            [&] { return m.useMic() != settings.recordMicDefault(); } },
        { "system audio", [&] { m.setUseSystemAudio(true); }, [&] { return m.useSystemAudio(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset per row, so each count covers only that row's two calls.
        announced = 0;
        c.set();
        EXPECT_TRUE(c.holds());
        // The first call must announce exactly once and the repeat of the same value must add
        // nothing, so the count stays at 1.
        EXPECT_EQ(announced, 1);
        c.set();
        EXPECT_EQ(announced, 1) << "the same value again is no change";
    }
}

TEST_F(RecordingPanelModelTest, ReadinessAndSummaryFollowTheSourceAndItsPick)
{
    // The built-in screen is 1512×982 points at scale 2; the second has an empty name and scale 1,
    // so its summary falls back to "Display 2".
    const ScreenInfo builtIn = FakeScreenProvider::screen(1, { 0, 0, 1512, 982 }, 2.0, "Built-in Display");
    const ScreenInfo unnamed = FakeScreenProvider::screen(2, { 1512, 0, 1920, 1080 }, 1.0, "");
    struct Case {
        const char* name;
        QList<ScreenInfo> screens;
        Source source;
        int index;
        std::optional<WindowInfo> window;
        std::optional<QRectF> area;
        bool ready;
        QString summary;
    };
    // Summaries report points, not pixels: the 2× built-in screen reads 1512×982. An area of
    // 300.7×200.2 reads 300×200, cut to whole numbers. An index outside the list, negative or past
    // the end, gives "—" and no readiness.
    const Case cases[] = {
        { "one screen", { builtIn }, Source::fullScreen, 0, {}, {}, true, "Built-in Display (1512×982)" },
        { "index beyond the list", { builtIn }, Source::fullScreen, 1, {}, {}, false, "—" },
        { "negative index", { builtIn }, Source::fullScreen, -1, {}, {}, false, "—" },
        { "no screens", {}, Source::fullScreen, 0, {}, {}, false, "—" },
        { "unnamed second screen", { builtIn, unnamed }, Source::fullScreen, 1, {}, {}, true, "Display 2 (1920×1080)" },
        { "no window", { builtIn }, Source::window, 0, {}, {}, false, "No window selected yet" },
        { "a window", { builtIn }, Source::window, 0, notesWindow(), {}, true, "Window: Notes — Shopping" },
        { "no area", { builtIn }, Source::area, 0, {}, {}, false, "No area selected yet" },
        { "an area", { builtIn }, Source::area, 0, {}, QRectF(10, 10, 300.7, 200.2), true, "Area 300×200 px" },
    };
    // Picks from earlier rows stay in the model, so the "no area" row still holds the Notes
    // window; it stays unready because only a pick of the current source's kind counts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setScreens(c.screens);
        model().setSource(c.source);
        model().setSelectedScreenIndex(c.index);
        if (c.window)
            selections.push_back(SelectionOutcome::ofWindow(*c.window));
        if (c.area)
            selections.push_back(SelectionOutcome::area(*c.area, builtIn));
        // runPick is only called when an outcome was queued, and it asks the overlay for the mode
        // matching that outcome.
        if (c.window || c.area)
            AwaitTask::result(model().runPick(c.window ? SelectionMode::window : SelectionMode::area));
        EXPECT_EQ(model().targetReady(), c.ready);
        EXPECT_EQ(model().targetSummary(), c.summary);
    }
}

TEST_F(RecordingPanelModelTest, PicksKeepTheEarlierChoiceUnlessTheOverlayGivesTheKindAskedFor)
{
    // Three queued outcomes: a window, a cancel, then an area returned while window mode was
    // asked. Only the first replaces the pick.
    selections = { SelectionOutcome::ofWindow(notesWindow()), SelectionOutcome::cancelled(),
        SelectionOutcome::area({ 0, 0, 50, 50 }, displays.screens().first()) };
    AwaitTask::result(model().runPick(SelectionMode::window));
    AwaitTask::result(model().runPick(SelectionMode::window)); // cancelled
    AwaitTask::result(model().runPick(SelectionMode::window)); // a drag in window mode
    ASSERT_TRUE(model().pickedWindow());
    EXPECT_EQ(model().pickedWindow()->id, 7u);
    // The area came back while window mode was asked, so it is not kept as an area pick either.
    EXPECT_FALSE(model().pickedAreaRect());
    EXPECT_EQ(model().source(), Source::fullScreen); // picking does not switch the source
    EXPECT_EQ(modesAsked, (std::vector { SelectionMode::window, SelectionMode::window, SelectionMode::window }));
}

TEST_F(RecordingPanelModelTest, TheTargetsSizeIsThePicksPointsTimesItsScreensScale)
{
    model().setUseSystemAudio(true);
    RecordingPanelModel::Target full = target();
    EXPECT_EQ(full.filter.kind, ContentFilter::Kind::display);
    EXPECT_EQ(full.filter.display.displayID, 1u);
    // Full screen: 1512×982 points times scale 2 gives 3024×1964 pixels, and no source rectangle
    // since the whole display is captured.
    EXPECT_EQ(QSize(full.configuration.width, full.configuration.height), QSize(3024, 1964));
    EXPECT_FALSE(full.configuration.sourceRect);
    const StreamConfiguration& c = full.configuration;
    EXPECT_TRUE(c.showsCursor);
    // With system audio on, the configuration asks for 48 kHz stereo, leaves the app's own sound
    // out and uses a queue depth of 6.
    EXPECT_TRUE(c.capturesAudio);
    EXPECT_EQ(c.sampleRate, 48000);
    EXPECT_EQ(c.channelCount, 2);
    EXPECT_TRUE(c.excludesCurrentProcessAudio);
    EXPECT_EQ(c.queueDepth, 6);

    // An area of 300.7 × 200.2 points on a screen of scale 2: 601 × 400 pixels, and the
    // source rectangle measured from the display's top-left corner, y down.
    selections = { SelectionOutcome::area({ 100.5, 50.25, 300.7, 200.2 }, displays.screens().first()) };
    AwaitTask::result(model().runPick(SelectionMode::area));
    model().setSource(Source::area);
    RecordingPanelModel::Target area = target();
    // 300.7×2 = 601.4 and 200.2×2 = 400.4; both are cut to 601×400.
    EXPECT_EQ(QSize(area.configuration.width, area.configuration.height), QSize(601, 400));
    ASSERT_TRUE(area.configuration.sourceRect);
    EXPECT_EQ(area.configuration.sourceRect->x(), 100.5);
    // Expected y is 982 − (50.25 + 200.2) = 731.55, i.e. the picked rectangle's y is flipped
    // against the screen's 982-point height. EXPECT_NEAR allows for floating-point error in that
    // subtraction.
    EXPECT_NEAR(area.configuration.sourceRect->y(), 982 - (50.25 + 200.2), 1e-9);
    EXPECT_EQ(area.configuration.sourceRect->size(), QSizeF(300.7, 200.2));
    EXPECT_EQ(area.filter.display.displayID, 1u);

    // A window on the screen records at its scale; one on no screen at 2.
    model().setSource(Source::window);
    // The screen is now scale 1, so a window on it records at its point size.
    setScreens({ FakeScreenProvider::screen(1, { 0, 0, 1512, 982 }, 1.0, "Built-in Display") });
    selections = { SelectionOutcome::ofWindow(notesWindow({ 100, 100, 400.9, 300 })),
        SelectionOutcome::ofWindow(notesWindow({ 5000, 5000, 400, 300 })) };
    AwaitTask::result(model().runPick(SelectionMode::window));
    RecordingPanelModel::Target onScreen = target();
    EXPECT_EQ(onScreen.filter.kind, ContentFilter::Kind::window);
    EXPECT_EQ(onScreen.filter.window->windowID, 7u);
    // 400.9 points at scale 1 is cut to 400 pixels wide.
    EXPECT_EQ(QSize(onScreen.configuration.width, onScreen.configuration.height), QSize(400, 300));
    AwaitTask::result(model().runPick(SelectionMode::window));
    RecordingPanelModel::Target offScreen = target();
    // The window at (5000, 5000) lies on no screen, so its 400×300 points are doubled to 800×600.
    EXPECT_EQ(QSize(offScreen.configuration.width, offScreen.configuration.height), QSize(800, 600));
}

TEST_F(RecordingPanelModelTest, TheFrameRateIsClampedToTenToSixty)
{
    // Pairs of setting and expected rate: values under 10 rise to 10 and values over 60 fall to
    // 60; the interval is then 1/rate seconds, e.g. 120 gives MediaTime(1, 60).
    const std::pair<qint64, int> cases[]
        = { { 8, 10 }, { 5, 10 }, { 10, 10 }, { 15, 15 }, { 60, 60 }, { 120, 60 }, { 1000, 60 } };
    for (const auto& [fps, rate] : cases) {
        SCOPED_TRACE(fps);
        settings.setRecordFPS(fps);
        EXPECT_EQ(target().configuration.minimumFrameInterval, MediaTime(1, rate));
    }
}

TEST_F(RecordingPanelModelTest, StartFailuresBecomeTheErrorLine)
{
    struct Case {
        const char* name;
        std::function<void(RecordingPanelFixture&)> arrange;
        QString error;
    };
    // Each row breaks one thing before start. Errors from the content query reach the line with
    // their own text unchanged. The last row picks an area on screen 9, which the backend does not
    // list, so the start fails with invalidSelection.
    const Case cases[] = {
        { "no capture access", [](auto& f) { f.permissions.screenCapture = false; },
            CaptureError::noScreenPermission().localizedDescription() },
        { "display gone", [](auto& f) { f.backend.content.displays.clear(); },
            CaptureError::displayNotFound().localizedDescription() },
        { "content query", [](auto& f) { f.backend.contentError = AppError("The X server went away"); },
            "The X server went away" },
        { "no video track", [](auto& f) { f.writers.refusesVideo = true; }, "Could not add the video track" },
        { "area on a gone display",
            [](auto& f) {
                f.selections
                    = { SelectionOutcome::area({ 0, 0, 50, 50 }, FakeScreenProvider::screen(9, { 0, 0, 99, 99 })) };
                AwaitTask::result(f.model().runPick(SelectionMode::area));
                f.model().setSource(Source::area);
            },
            CaptureError::invalidSelection().localizedDescription() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        start();
        EXPECT_EQ(model().lastError(), c.error);
        // A failed start leaves the engine idle rather than in a failed state.
        EXPECT_EQ(engine.state(), RecordingState::idle());
        // Put the world back for the next case.
        permissions.screenCapture = true;
        backend.contentError.reset();
        writers.refusesVideo = false;
        // The area row switched the source, so it is set back to full screen before the next row.
        model().setSource(Source::fullScreen);
        setScreens(displays.screens());
    }
    // Pins the English wording of one message, which the rows above only compare to itself.
    EXPECT_EQ(
        CaptureError::noScreenPermission().localizedDescription(), "Screen Recording permission has not been granted");
}

TEST_F(RecordingPanelModelTest, ARefusedMicrophoneIsDecidedInTheAlert)
{
    struct Case {
        const char* name;
        int answer;
        bool records;
        bool micAfter;
        std::vector<PermissionService::Pane> opened;
    };
    // The answer is the index of the button pressed in the alert: 0 opens the microphone pane, 1
    // turns the microphone off and records, 2 cancels. None of them sets the error line.
    const Case cases[] = {
        { "Open Desktop Settings", 0, false, true, { PermissionService::Pane::microphone } },
        { "Record Without Microphone", 1, true, false, {} },
        { "Cancel", 2, false, true, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        permissions.microphone = MicrophoneSource::AuthorizationStatus::denied;
        permissions.openedPanes.clear();
        alerts.shown.clear();
        // The fake alert returns the queued answers in turn; one per row.
        alerts.answers = { c.answer };
        model().setUseMic(true);
        // Earlier rows may have made streams, so only the difference made by this start is
        // counted.
        const int streamsBefore = streams.streamsMade();
        start();
        ASSERT_EQ(alerts.shown.size(), 1u);
        const AlertRequest& alert = alerts.shown.front();
        EXPECT_EQ(alert.title, "Microphone permission has not been granted");
        EXPECT_EQ(alert.text,
            "Grant it in the desktop's sound settings (input device), or keep recording without "
            "microphone audio");
        EXPECT_EQ(alert.buttons, (QStringList { "Open Desktop Settings", "Record Without Microphone", "Cancel" }));
        EXPECT_EQ(permissions.openedPanes, c.opened);
        EXPECT_EQ(model().useMic(), c.micAfter);
        EXPECT_FALSE(model().lastError());
        EXPECT_EQ(streams.streamsMade() - streamsBefore, c.records ? 1 : 0);
        if (c.records) {
            // Neither audio source is on now: no audio output is added.
            EXPECT_EQ(streams.lastStream()->outputTypes(), QList<Type> { Type::screen });
            EXPECT_EQ(microphone.startCount(), 0);
            // Cancelled so the engine is idle again for the next row's start.
            AwaitTask::result(engine.cancel());
        }
    }
    // A granted microphone asks nothing.
    permissions.microphone = MicrophoneSource::AuthorizationStatus::authorized;
    model().setUseMic(true);
    start();
    // alerts.shown was not cleared after the last row, so still one alert means this start showed
    // none.
    EXPECT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(engine.state(), RecordingState::recording());
    AwaitTask::result(engine.cancel());
}

TEST_F(RecordingPanelModelTest, AFinishedRecordingIsRevealedThePanelHiddenAndANewNameReady)
{
    // The fake save panel returns the queued path as the user's choice.
    savePanel.answers = { dir.path() + "/Chosen.mp4" };
    model().chooseDestination();
    ASSERT_EQ(savePanel.shown.size(), 1u);
    EXPECT_EQ(savePanel.shown.front().allowedExtensions, QStringList { "mp4" });
    // The panel opens in the Recordings folder under the test directory, offering only mp4 and a
    // default name matching the pattern above.
    EXPECT_EQ(savePanel.shown.front().directory, dir.path() + "/Recordings");
    EXPECT_TRUE(defaultName.match(savePanel.shown.front().fileName).hasMatch())
        << savePanel.shown.front().fileName.toStdString();
    EXPECT_EQ(model().destinationURL(), dir.path() + "/Chosen.mp4");

    start();
    ASSERT_TRUE(waitForState(Kind::recording));
    streams.lastStream()->deliver(frame(1.0), Type::screen);
    streams.lastStream()->deliver(frame(1.1), Type::screen);
    // Waiting for both frames to reach the model before stopping means the stop follows both
    // deliveries.
    ASSERT_TRUE(waitFor([&] { return model().frameCount() == 2; }, engineTimeoutMs));
    model().stop();
    ASSERT_TRUE(waitForState(Kind::finished));
    EXPECT_EQ(model().engineState(), RecordingState::finished(dir.path() + "/Chosen.mp4"));
    EXPECT_EQ(workspace.revealed, (std::vector<QStringList> { { dir.path() + "/Chosen.mp4" } }));
    // After saving, the file is revealed, the panel hides once, and the destination resets to a
    // fresh default name in Recordings.
    EXPECT_EQ(hides, 1);
    EXPECT_TRUE(defaultName.match(QFileInfo(model().destinationURL()).fileName()).hasMatch());
    EXPECT_EQ(QFileInfo(model().destinationURL()).absolutePath(), dir.path() + "/Recordings");

    // With reveal off the file is not shown.
    settings.setRevealAfterSave(false);
    start();
    ASSERT_TRUE(waitForState(Kind::recording));
    streams.lastStream()->deliver(frame(2.0), Type::screen);
    model().stop();
    ASSERT_TRUE(waitForState(Kind::finished));
    // Reveal is off, so the reveal list keeps its single earlier entry; the panel still hides,
    // making two hides.
    EXPECT_EQ(workspace.revealed.size(), 1u);
    EXPECT_EQ(hides, 2);
}

TEST_F(RecordingPanelModelTest, AFailedRecordingKeepsThePanelInFrontWithTheErrorLineUntilTheNextStart)
{
    LogCapture log;
    // The fake writer fails on append, so the first delivered frame moves the engine to failed.
    writers.failure = FakeAssetWriter::Failure::append;
    start();
    ASSERT_TRUE(waitForState(Kind::recording));
    streams.lastStream()->deliver(frame(1.0), Type::screen);
    ASSERT_TRUE(waitForState(Kind::failed));
    EXPECT_EQ(model().lastError(), engine.state().message);
    EXPECT_TRUE(model().lastError()->startsWith("Could not write the file: No space left on device"));
    // Shown where the user looks, not behind a panel that went away; and kept in the log.
    EXPECT_EQ(hides, 0);
    EXPECT_EQ(shows, 1);
    EXPECT_TRUE(log.lines.contains("Recording failed: " + *model().lastError())) << log.lines.join('\n').toStdString();
    EXPECT_TRUE(workspace.revealed.empty());
    // Even after a failure the destination moves on to a fresh default name.
    EXPECT_TRUE(defaultName.match(QFileInfo(model().destinationURL()).fileName()).hasMatch());

    // Start clears the line at once, before anything else happens.
    writers.failure = FakeAssetWriter::Failure::none;
    // The error line is checked before the task is awaited, so runStart clears it before its first
    // suspension.
    QCoro::Task<void> starting = model().runStart();
    EXPECT_FALSE(model().lastError());
    AwaitTask::result(std::move(starting));
    ASSERT_TRUE(waitForState(Kind::recording));
    model().cancel();
    ASSERT_TRUE(waitForState(Kind::idle));
    EXPECT_FALSE(model().lastError());
    EXPECT_EQ(hides, 0); // a cancel does not hide the panel
}

TEST_F(RecordingPanelModelTest, TheDefaultFileFollowsTheSaveFolderUntilTheUserChoosesOne)
{
    // With no chosen file, the default destination lies in the settings' save folder.
    const QString made = model().destinationURL();
    EXPECT_EQ(QFileInfo(made).absolutePath(), dir.path() + "/Recordings");
    // The save folder changed in the settings while the panel was hidden.
    settings.setDestinationPath(dir.path() + "/Elsewhere");
    // panelWillShow rereads the save folder and makes a new default name there.
    model().panelWillShow();
    EXPECT_EQ(QFileInfo(model().destinationURL()).absolutePath(), dir.path() + "/Elsewhere");
    EXPECT_TRUE(defaultName.match(QFileInfo(model().destinationURL()).fileName()).hasMatch());
    // Changed again without the panel being shown: the start takes the folder of its moment.
    settings.setDestinationPath(dir.path() + "/Third");
    start();
    ASSERT_TRUE(waitForState(Kind::recording));
    // start also rereads the folder, so the settings change made while the panel stayed up takes
    // effect.
    EXPECT_EQ(QFileInfo(model().destinationURL()).absolutePath(), dir.path() + "/Third");
    AwaitTask::result(engine.cancel());

    // A file the user chose stays chosen, in front of the panel it belongs to.
    QWidget panel;
    // The save panel's parent is whatever window was set here.
    model().setPanelWindow(&panel);
    savePanel.answers = { dir.path() + "/Chosen.mp4" };
    model().chooseDestination();
    ASSERT_EQ(savePanel.shown.size(), 1u);
    EXPECT_EQ(savePanel.shown.front().parent, &panel);
    settings.setDestinationPath(dir.path() + "/Fourth");
    model().panelWillShow();
    // A user-chosen file is kept even when the save folder changes and the panel is shown again.
    EXPECT_EQ(model().destinationURL(), dir.path() + "/Chosen.mp4");
}

TEST_F(RecordingPanelModelTest, ADefaultNameAlreadyTakenGetsANumber)
{
    // A dangling link takes its name too: the recording would be written where it points.
    for (const bool link : { false, true }) {
        SCOPED_TRACE(link ? "a dangling link" : "a file");
        // Both names must fall in one second; a second boundary in between gives another try.
        bool settled = false;
        // Up to three tries, in case the clock crosses a second between the two calls.
        for (int attempt = 0; attempt < 3 && !settled; ++attempt) {
            const QString first = RecordingPanelModel::defaultFileURL(settings);
            ASSERT_TRUE(defaultName.match(QFileInfo(first).fileName()).hasMatch());
            if (link)
                QFile::link(QFileInfo(first).path() + "/missing.mp4", first);
            else
                QFile(first).open(QIODevice::WriteOnly);
            const QString second = RecordingPanelModel::defaultFileURL(settings);
            // Removed before comparing, so a retry or the next loop pass starts with the name
            // free.
            QFile::remove(first);
            // The expected second name is the first one's base name plus " 2" before ".mp4".
            const QString numbered = QFileInfo(first).path() + "/" + QFileInfo(first).completeBaseName() + " 2.mp4";
            // If the second name's base does not start with the first's, the two calls fell in
            // different seconds.
            if (!QFileInfo(second).completeBaseName().startsWith(QFileInfo(first).completeBaseName()))
                continue; // a new second began
            EXPECT_EQ(second, numbered);
            settled = true;
        }
        EXPECT_TRUE(settled) << "three second boundaries in a row";
    }
}

TEST_F(RecordingPanelModelTest, TheSwitchesTakeTheSettingsDefaultsOnceAtCreation)
{
    // Set before this test's first call to model(); the later change to the microphone default
    // leaves useMic on.
    settings.setRecordMicDefault(true);
    settings.setRecordSystemAudioDefault(true);
    EXPECT_TRUE(model().useMic());
    EXPECT_TRUE(model().useSystemAudio());
    settings.setRecordMicDefault(false);
    EXPECT_TRUE(model().useMic());
}

} // namespace
