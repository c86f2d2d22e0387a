/*
 * Drives the recording panel's model through an area pick and a start on the real capture,
 * PulseAudio and encoder stack, then kills the sound server mid-recording. It checks that the
 * panel shows a sound-loss line at once and comes forward, that frames keep arriving, and that the
 * stopped file keeps an intact picture of the full length. One pick serves three cases: both
 * sources with SIGKILL, and each source alone with SIGTERM.
 */
#include "support/AwaitTask.h"
#include "support/LogCapture.h"
#include "support/MediaProbe.h"
#include "support/PulseAudioServer.h"
#include "support/TemporarySettings.h"
#include "support/WaitFor.h"

#include "Capture/CaptureEngine.h"
#include "Capture/DisplayCoordinator.h"
#include "Recording/RecordingEngine.h"
#include "Recording/RecordingPanelModel.h"
#include "Recording/RecordingPanelView.h"
#include "platform/ScreenCaptureBackend.h"
#include "platform/ScreenProvider.h"
#include "platform/fake/FakeAlertPresenter.h"
#include "platform/fake/FakeSavePanel.h"
#include "platform/fake/FakeWorkspace.h"
#include "platform/linux/X11PermissionService.h"

#include <QElapsedTimer>
#include <QLabel>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// The recording panel's model and view on the real engine, X11 stream, PulseAudio and FFmpeg,
// recording an area of the screen while the sound server is killed.
class RecordingPanelSoundLossTest : public ::testing::Test, public TemporarySettings {
protected:
    RecordingPanelSoundLossTest()
        : displays(ScreenProvider::system(), center)
    {
        // The destination lies under the fixture's temporary directory, so each run writes into a
        // folder of its own.
        settings.setDestinationPath(dir.path() + "/Recordings");
        settings.setRecordFPS(15);
        // Counting calls to the show hook is how the test sees the panel brought to the front
        // after the loss.
        model.setShowPanel([this] { ++shows; });
        model.setHidePanel([] {});
    }

    // The picker handed to the model ignores the mode and always answers with a 320×240 area at
    // (100, 100) on the first screen, so no user input is needed.
    QCoro::Task<SelectionOutcome> select(SelectionMode)
    {
        co_return SelectionOutcome::area(QRectF(100, 100, 320, 240), displays.screens().value(0));
    }
    QLabel* soundLine() { return view.findChild<QLabel*>("soundLine"); }

    DisplayCoordinator displays;
    CaptureEngine capture { ScreenCaptureBackend::system() };
    RecordingEngine engine { CaptureStreamFactory::system(), AssetWriterFactory::system(), MicrophoneSource::system() };
    FakeAlertPresenter alerts;
    X11PermissionService permissions { alerts };
    FakeSavePanel savePanel;
    FakeWorkspace workspace;
    // The model takes references to the members declared above it, which are constructed first
    // because members are built in declaration order; moving this line above them would hand it
    // unbuilt objects.
    RecordingPanelModel model { { engine, settings, displays, capture, permissions, alerts, savePanel, workspace,
        [this](SelectionMode mode) { return select(mode); } } };
    // The view is built on the model, so it must follow it.
    RecordingPanelView view { model, settings };
    int shows = 0;
};

} // namespace

// The sound server dying mid-recording was told only in the log: the panel went on showing
// "Recording…" and the file came out with its sound cut short and nobody the wiser.
TEST_F(RecordingPanelSoundLossTest, ASoundServerThatDiesIsToldInThePanelAtOnceAndThePictureRecordsOn)
{
    LogCapture log;
    const QString line = "Sound stopped: the sound server stopped answering. The recording continues without sound.";
    const struct {
        const char* what;
        int signal;
        bool microphone, content;
        bool tone; // playing into the speaker
    } cases[] = {
        { "both, SIGKILL", SIGKILL, true, true, true },
        { "the microphone alone, SIGTERM", SIGTERM, true, false, false },
        { "content audio alone, SIGTERM", SIGTERM, false, true, false },
    };
    // The area is picked once; every case below starts a new recording of the same target.
    AwaitTask::result(model.runPick(SelectionMode::area));
    ASSERT_TRUE(model.targetReady());
    for (const auto& c : cases) {
        // Each case needs a server of its own, since the previous case killed its server.
        PulseAudioServer pulse;
        ASSERT_TRUE(pulse.isRunning()) << c.what;
        if (c.tone) {
            ASSERT_TRUE(pulse.playTone("speaker", 440)) << c.what;
        }
        model.setUseMic(c.microphone);
        model.setUseSystemAudio(c.content);
        AwaitTask::result(model.runStart());
        ASSERT_FALSE(model.lastError()) << c.what << ": " << model.lastError()->toStdString();
        ASSERT_TRUE(waitFor([&] { return model.engineState().kind == RecordingState::Kind::recording; })) << c.what;
        QElapsedTimer recording;
        recording.start();
        // Some sound reaches the file first; the microphone opens after the start returns.
        ASSERT_TRUE(waitFor([&] {
            // The one-second wait lets some sound reach the file before the kill, and the
            // microphone check waits for the late-opening microphone only when it is in use.
            return recording.elapsed() >= 1000 && (!c.microphone || MicrophoneSource::system().isRunning());
        })) << c.what;
        // The count of panel shows before the kill, compared after it.
        const int shown = shows;
        EXPECT_FALSE(soundLine()->isVisibleTo(&view));

        ASSERT_EQ(::kill(pid_t(pulse.processId()), c.signal), 0);
        // This one-second bound checks that the message is prompt; the wait below uses the default
        // timeout, so the rest of the case still runs when it is only slow.
        EXPECT_TRUE(waitFor([&] { return model.soundLoss() == line; }, 1000))
            << c.what << ": the panel says \"" << model.soundLoss().toStdString() << "\"";
        ASSERT_TRUE(waitFor([&] { return model.soundLoss() == line; })) << c.what;
        EXPECT_TRUE(soundLine()->isVisibleTo(&view)) << c.what;
        EXPECT_EQ(soundLine()->accessibleName(), line) << c.what;
        EXPECT_GT(shows, shown) << c.what << ": the panel comes in front";

        // The pictures go on (a still area gives one a second), and so does the recording, to a
        // finished file.
        const qint64 frames = model.frameCount();
        // Two more frames prove the picture continues; a still area gives about one a second, and
        // the 30 s ceiling allows for a loaded machine.
        EXPECT_TRUE(waitFor([&] { return model.frameCount() >= frames + 2; }, 30000)) << c.what;
        EXPECT_EQ(model.engineState(), RecordingState::recording()) << c.what;
        // The length is taken before the stop, so a stop that runs long does not raise the bar.
        const double recorded = double(recording.elapsed()) / 1000;
        model.stop();
        ASSERT_TRUE(waitFor([&] { return model.engineState().kind == RecordingState::Kind::finished; }, 30000))
            << c.what;
        EXPECT_FALSE(model.lastError()) << c.what;

        const MediaProbe probe = MediaProbe::read(model.engineState().fileURL);
        ASSERT_TRUE(probe.error.isEmpty()) << c.what << ": " << probe.error.toStdString();
        ASSERT_EQ(probe.count(true), 1) << c.what;
        EXPECT_EQ(probe.first(true)->decodeErrors, 0) << c.what;
        // For example, 3.4 s recorded needs at least 3.1 s of decoded picture.
        EXPECT_GE(probe.first(true)->decodedSeconds, recorded - 0.3) << c.what << ": the whole picture is kept";
        EXPECT_EQ(MediaProbe::playerErrors(model.engineState().fileURL).toStdString(), "") << c.what;
    }
}
