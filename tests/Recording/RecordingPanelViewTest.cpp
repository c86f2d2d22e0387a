/*
 * Widget-level tests of the recording panel: a RecordingPanelController is built over the
 * fixture's fakes, and its window is driven the way a user or screen reader would, finding buttons
 * by accessible name, labels by object name, and sending clicks, key events and close. Checks read
 * both the widgets and the controller's own model, whose engine state the tests poll because the
 * sections and buttons follow it. Two tests hold the engine's writer queue with a blocked task so
 * the panel can be examined while a stop or discard is still pending, then release it with a
 * promise.
 */
#include "RecordingPanelFixture.h"
#include "support/AccessibleControls.h"

#include "Recording/RecordingPanelController.h"
#include "Recording/RecordingPanelView.h"
#include "Settings/HotkeyAction.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <future>

using namespace RecordingTestSupport;
using Kind = RecordingState::Kind;
using Source = RecordingPanelModel::SourceKind;
using Type = CaptureStreamOutput::Type;

namespace {

class RecordingPanelViewTest : public RecordingPanelFixture {
public:
    // Built on first use and shown at once; later calls return the same controller. The selection
    // callback forwards to the fixture's select, so queued selections feed the panel's picks.
    RecordingPanelController& controller()
    {
        if (!m_controller) {
            m_controller = std::make_unique<RecordingPanelController>(
                RecordingPanelModel::Services { engine, settings, displays, capture, permissions, alerts, savePanel,
                    workspace, [this](SelectionMode mode) { return select(mode); } },
                settings);
            m_controller->window()->show();
        }
        return *m_controller;
    }
    RecordingPanelModel& panelModel() { return controller().model(); }
    QWidget* window() { return controller().window(); }

    // The control a screen reader or test robot finds by its name; null when none is shown.
    QAbstractButton* shownButton(const QString& name)
    {
        // Only buttons visible relative to the panel count, so a button of the same name in a
        // hidden section is never returned.
        for (QAbstractButton* b : window()->findChildren<QAbstractButton*>()) {
            if (b->accessibleName() == name && b->isVisibleTo(window()))
                return b;
        }
        return nullptr;
    }
    QLabel* label(const char* objectName) { return window()->findChild<QLabel*>(objectName); }
    // The panel's own model has seen the engine reach `kind`.
    bool waitForPanelState(Kind kind)
    {
        // Polls the controller's model rather than the fixture's, because the panel's widgets
        // follow that instance.
        return waitFor([&] { return panelModel().engineState().kind == kind; }, engineTimeoutMs);
    }
    // Presses a shown button; false when there is none of that name.
    bool press(const QString& name)
    {
        QAbstractButton* b = shownButton(name);
        if (b)
            b->click();
        // The pointer converts to bool, so the result says whether a button of that name was
        // shown.
        return b;
    }
    // Null-safe, so a missing label reads as not shown.
    bool shown(QWidget* widget) { return widget && widget->isVisibleTo(window()); }

private:
    std::unique_ptr<RecordingPanelController> m_controller;
};

TEST(RecordingPanelViewTimeTest, TimeIsWholeMinutesAndSecondsWithoutHours)
{
    // Seconds are cut, not rounded: 0.99 gives 00:00 and 59.9 gives 00:59. Minutes never roll into
    // hours: 3600 gives 60:00, and 6005 = 100×60 + 5 gives 100:05.
    const std::pair<double, const char*> cases[] = { { 0, "00:00" }, { 0.99, "00:00" }, { 59.9, "00:59" },
        { 754, "12:34" }, { 3600, "60:00" }, { 6005, "100:05" } };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(RecordingPanelView::timeString(seconds), text) << seconds;
}

TEST_F(RecordingPanelViewTest, ThePanelIsAFloatingToolWindowCalledRecordScreen)
{
    EXPECT_EQ(window()->windowTitle(), "Record Screen");
    EXPECT_EQ(window()->size(), QSize(430, 460));
    // The window type is masked out of the flags, so it must be exactly Tool.
    EXPECT_EQ(window()->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(window()->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(RecordingPanelViewTest, EveryControlOfTheConfigurationIsFoundByItsText)
{
    for (const char* name : { "Full screen", "Window", "Area", "Microphone audio",
             "Audio from the captured content (system audio)", "Choose Location…", "Start Recording" })
        EXPECT_TRUE(shownButton(name)) << name;
    ASSERT_TRUE(press("Window"));
    EXPECT_EQ(panelModel().source(), Source::window);
    // Each choose button appears only with its own source: Window shows "Choose Window…" and hides
    // "Choose Area…".
    EXPECT_TRUE(shownButton("Choose Window…"));
    EXPECT_FALSE(shownButton("Choose Area…"));
    ASSERT_TRUE(press("Area"));
    EXPECT_TRUE(shownButton("Choose Area…"));
    ASSERT_TRUE(press("Microphone audio"));
    EXPECT_TRUE(panelModel().useMic());
    EXPECT_EQ(shownButton("Audio from the captured content (system audio)")->toolTip(),
        "Record the audio the target app or window plays (all of the desktop's sound; some content, such as DRM "
        "video, stays silent)");
}

TEST_F(RecordingPanelViewTest, StartIsEnabledOnlyWhenTheTargetIsReady)
{
    EXPECT_TRUE(shownButton("Start Recording")->isEnabled()); // one screen: ready at once
    ASSERT_TRUE(press("Window"));
    EXPECT_FALSE(shownButton("Start Recording")->isEnabled());
    // Even a default WindowInfo counts as a picked window for readiness.
    selections = { SelectionOutcome::ofWindow({}) };
    ASSERT_TRUE(press("Choose Window…"));
    // The pick runs asynchronously after the click, so the test waits for it.
    ASSERT_TRUE(waitFor([&] { return panelModel().pickedWindow().has_value(); }));
    EXPECT_TRUE(shownButton("Start Recording")->isEnabled());
    ASSERT_TRUE(press("Area"));
    EXPECT_FALSE(shownButton("Start Recording")->isEnabled());
    ASSERT_TRUE(press("Full screen"));
    // Screen 3 does not exist, so Start turns off and the summary shows "—".
    panelModel().setSelectedScreenIndex(3);
    EXPECT_FALSE(shownButton("Start Recording")->isEnabled());
    EXPECT_EQ(label("targetSummary")->text(), "—");
}

TEST_F(RecordingPanelViewTest, TheDisplayPickerIsShownOnlyWithTwoOrMoreScreens)
{
    QComboBox* picker = window()->findChild<QComboBox*>();
    ASSERT_TRUE(picker);
    // Hidden while there is only one screen.
    EXPECT_FALSE(shown(picker));
    setScreens({ FakeScreenProvider::screen(1, { 0, 0, 1512, 982 }, 2.0, "Built-in Display"),
        FakeScreenProvider::screen(2, { 1512, 0, 1920, 1080 }, 1.0, "") });
    ASSERT_TRUE(shown(picker));
    EXPECT_EQ(picker->accessibleName(), "Display");
    ASSERT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->itemText(0), "Built-in Display");
    // List items show the name alone, without the size; the unnamed second screen falls back to
    // "Display 2".
    EXPECT_EQ(picker->itemText(1), "Display 2");
    picker->setCurrentIndex(1);
    // setCurrentIndex does not emit activated in Qt, so the test emits it to stand for the user's
    // choice.
    Q_EMIT picker->activated(1);
    EXPECT_EQ(panelModel().selectedScreenIndex(), 1);
    EXPECT_EQ(label("targetSummary")->text(), "Display 2 (1920×1080)");
    ASSERT_TRUE(press("Window"));
    // The display picker belongs to full-screen mode only.
    EXPECT_FALSE(shown(picker));
}

TEST_F(RecordingPanelViewTest, TheShortcutNoteIsShownOnlyWhileTheRecordingShortcutConflicts)
{
    QLabel* note = label("conflictNote");
    EXPECT_FALSE(shown(note)) << "the default recording shortcut clashes with nothing";
    HotkeyBinding screenshotKey { 105 /* Print */, HotkeyBinding::optionMask, true };
    settings.setHotkey(screenshotKey, HotkeyAction::videoRecord);
    ASSERT_TRUE(settings.hotkeyConflict(HotkeyAction::videoRecord));
    ASSERT_TRUE(shown(note));
    // Only the fixed prefix is checked; the rest of the note varies with the conflict.
    EXPECT_TRUE(note->text().startsWith("May conflict with a desktop shortcut: ")) << note->text().toStdString();
    HotkeyBinding unusual { 0x6F /* F12 */, HotkeyBinding::controlMask | HotkeyBinding::optionMask, true };
    settings.setHotkey(unusual, HotkeyAction::videoRecord);
    EXPECT_FALSE(shown(note));
}

TEST_F(RecordingPanelViewTest, EachStateShowsItsSectionAndTheCloseBoxDiscardsARecording)
{
    ASSERT_TRUE(press("Start Recording"));
    ASSERT_TRUE(waitForPanelState(Kind::recording));
    EXPECT_FALSE(shownButton("Start Recording"));
    ASSERT_TRUE(shownButton("Stop and Save"));
    ASSERT_TRUE(shownButton("Cancel (Discard)"));
    // A recording starts at 00:00 on the elapsed label.
    EXPECT_EQ(label("elapsed")->text(), "00:00");
    streams.lastStream()->deliver(frame(1.0), Type::screen);
    ASSERT_TRUE(waitFor([&] { return label("frames")->text() == "1 frames captured"; }, engineTimeoutMs));
    const QString file = panelModel().destinationURL();
    // The file exists on disk while the recording runs.
    ASSERT_TRUE(QFile::exists(file));

    // The close box: the recording is discarded with its file and the panel hides.
    window()->close();
    ASSERT_TRUE(waitFor([&] { return !window()->isVisible(); }, engineTimeoutMs));
    EXPECT_EQ(engine.state(), RecordingState::idle());
    // Closing the window during a recording cancels it and deletes the file.
    EXPECT_FALSE(QFile::exists(file));
    ASSERT_TRUE(waitForPanelState(Kind::idle));

    // Shown again, it shows the configuration; a failed start shows the error line.
    window()->show();
    EXPECT_TRUE(shownButton("Start Recording"));
    EXPECT_FALSE(shown(label("errorLine")));
    writers.refusesVideo = true;
    ASSERT_TRUE(press("Start Recording"));
    ASSERT_TRUE(waitFor([&] { return shown(label("errorLine")); }, engineTimeoutMs));
    // The label's text may carry more than the message, but its accessible name is the message
    // alone.
    EXPECT_TRUE(label("errorLine")->text().endsWith("Could not add the video track"));
    EXPECT_EQ(label("errorLine")->accessibleName(), "Could not add the video track");
}

TEST_F(RecordingPanelViewTest, ClosingWhileTheFileIsFinishingOnlyHides)
{
    ASSERT_TRUE(press("Start Recording"));
    ASSERT_TRUE(waitForPanelState(Kind::recording));
    streams.lastStream()->deliver(frame(1.0), Type::screen);
    // The empty sync task drains the queue, so the frame is written before the queue is held.
    engine.writerQueue().sync([] {});
    // Hold the writer queue so the stop stays in finishing while the panel closes.
    std::promise<void> release;
    // The blocked task keeps the queue busy until the promise is fulfilled.
    engine.writerQueue().async([future = release.get_future().share()] { future.wait(); });
    ASSERT_TRUE(press("Stop and Save"));
    ASSERT_TRUE(waitForPanelState(Kind::finishing));
    EXPECT_TRUE(shownButton("Stop and Save")); // the recording section stays up
    // Closing while finishing only hides the panel; the stop continues and the file is completed
    // after release.
    AwaitTask::result(controller().windowShouldClose());
    EXPECT_FALSE(window()->isVisible());
    release.set_value();
    ASSERT_TRUE(waitFor([&] { return engine.state().kind == Kind::finished; }, engineTimeoutMs));
    EXPECT_TRUE(QFile::exists(engine.state().fileURL));
}

TEST_F(RecordingPanelViewTest, StopIsDisabledWhileACancelDiscardsTheRecording)
{
    ASSERT_TRUE(press("Start Recording"));
    ASSERT_TRUE(waitForPanelState(Kind::recording));
    streams.lastStream()->deliver(frame(1.0), Type::screen);
    // Drained so the file exists before the discard is requested.
    engine.writerQueue().sync([] {});
    const QString file = panelModel().destinationURL();
    ASSERT_TRUE(QFile::exists(file));
    // Hold the writer queue so the discard takes a while, as a long file's does.
    std::promise<void> release;
    engine.writerQueue().async([future = release.get_future().share()] { future.wait(); });
    ASSERT_TRUE(press("Cancel (Discard)"));
    QAbstractButton* stop = shownButton("Stop and Save");
    ASSERT_TRUE(stop);
    // Stop is still shown during the discard, but disabled.
    EXPECT_FALSE(stop->isEnabled());
    // Return presses the default button only when it is enabled.
    QKeyEvent returnKey(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Return goes to the window while Stop is disabled; the finishWriting check below shows it did
    // not stop.
    QApplication::sendEvent(window(), &returnKey);
    release.set_value();
    ASSERT_TRUE(waitForPanelState(Kind::idle));
    EXPECT_FALSE(QFile::exists(file));
    // The writer was never asked to finish, so the Return key did not turn the discard into a
    // save.
    EXPECT_FALSE(writers.lastWriter()->calls().contains("finishWriting"));

    // The next recording can be stopped again.
    ASSERT_TRUE(press("Start Recording"));
    ASSERT_TRUE(waitForPanelState(Kind::recording));
    // Polls because Stop must become enabled again once the new recording reaches recording.
    ASSERT_TRUE(waitFor(
        [&] { return shownButton("Stop and Save") && shownButton("Stop and Save")->isEnabled(); }, engineTimeoutMs));
}

} // namespace

// A screen reader or GUI robot operates the panel through accessible actions, which never
// click: the model must follow them exactly as it follows clicks.
TEST_F(RecordingPanelViewTest, EveryCheckableControlSetsTheModelThroughItsAccessibleAction)
{
    struct Row {
        QString name;
        std::function<bool(RecordingPanelModel&)> read;
        bool exclusive; // a segment: the action selects it; otherwise the action flips it
    };
    const Row table[] = {
        { "Window", [](RecordingPanelModel& m) { return m.source() == Source::window; }, true },
        { "Area", [](RecordingPanelModel& m) { return m.source() == Source::area; }, true },
        { "Full screen", [](RecordingPanelModel& m) { return m.source() == Source::fullScreen; }, true },
        { "Microphone audio", [](RecordingPanelModel& m) { return m.useMic(); }, false },
        { "Audio from the captured content (system audio)", [](RecordingPanelModel& m) { return m.useSystemAudio(); },
            false },
    };
    const QList<QAbstractButton*> controls = AccessibleControls::checkable(window());
    // The count must match the table, so no checkable control goes unlisted.
    ASSERT_EQ(controls.size(), qsizetype(std::size(table)));
    for (const Row& row : table) {
        SCOPED_TRACE(row.name.toStdString());
        const auto control = std::find_if(controls.begin(), controls.end(),
            [&](QAbstractButton* c) { return AccessibleControls::name(c) == row.name; });
        ASSERT_NE(control, controls.end());
        for (int flip = 0; flip < 2; ++flip) {
            // Segments always end selected; switches end as the opposite of the model's current
            // value, so two passes turn a switch on and then off.
            const bool expected = row.exclusive || !row.read(panelModel());
            ASSERT_TRUE(AccessibleControls::toggle(*control));
            // Lets queued updates reach the model and the control before reading them.
            QCoreApplication::processEvents();
            EXPECT_EQ(row.read(panelModel()), expected);
            EXPECT_EQ((*control)->isChecked(), expected) << "the control shows the model";
        }
    }
}

TEST_F(RecordingPanelViewTest, EveryButtonToggleFieldAndListItemHasANameInEachState)
{
    // An empty list means every control in the configuration section has a name.
    EXPECT_EQ(AccessibleControls::nameless(window()), QStringList());
    ASSERT_TRUE(press("Start Recording"));
    ASSERT_TRUE(waitForPanelState(Kind::recording));
    EXPECT_EQ(AccessibleControls::nameless(window()), QStringList());
    // Cancelled so the test ends with the engine idle.
    ASSERT_TRUE(press("Cancel (Discard)"));
    ASSERT_TRUE(waitForPanelState(Kind::idle));
}
