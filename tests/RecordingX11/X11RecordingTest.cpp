#include "support/AwaitTask.h"
#include "support/MediaProbe.h"
#include "support/PulseAudioServer.h"
#include "support/TemporaryHome.h"
#include "support/TonePlayer.h"
#include "support/WaitFor.h"

#include "Recording/MicrophoneCapture.h"
#include "Recording/RecordingEngine.h"
#include "platform/MicrophoneSource.h"
#include "platform/ScreenCaptureBackend.h"
#include "platform/linux/MonotonicClock.h"
#include "platform/linux/PulseRecorder.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

// A window whose content changes every few milliseconds, so every grab is a new frame.
class Animation : public QWidget {
public:
    Animation()
    {
        setGeometry(100, 100, 400, 300);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            ++m_step;
            update();
        });
        m_timer.start(10);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromHsv((m_step * 7) % 360, 200, 200));
        painter.fillRect((m_step * 5) % width(), 0, 30, height(), Qt::black);
    }

private:
    QTimer m_timer;
    int m_step = 0;
};

// A window that is black until it flashes red, over the middle of the screen.
class Flash : public QWidget {
public:
    Flash()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        setGeometry(QRect(0, 0, 300, 200).translated(screen.center() - QPoint(150, 100)));
    }
    void flash()
    {
        m_colour = Qt::red;
        repaint();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour = Qt::black;
};

void pump(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class X11RecordingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pulse.isRunning());
        window.show();
        pump(200);
        configuration.showsCursor = true;
        configuration.sampleRate = 48000;
        configuration.channelCount = 2;
        configuration.excludesCurrentProcessAudio = true;
        configuration.minimumFrameInterval = { 1, 30 };
        configuration.queueDepth = 6;
        path = home.file("recording.mp4");
    }

    // The primary display as the capture layer lists it.
    ContentFilter screen() const
    {
        const ShareableContent content = ScreenCaptureBackend::system().shareableContent();
        EXPECT_FALSE(content.displays.isEmpty());
        return ContentFilter::forDisplay(content.displays.value(0), {});
    }

    // Records for about `milliseconds`, and on until `enough` holds (a loaded machine delivers
    // frames more slowly), and returns the final state; `recordedSeconds` is how long it ran.
    RecordingState record(
        const ContentFilter& filter, bool audio, bool microphone, int milliseconds,
        const std::function<bool()>& enough = [] { return true; })
    {
        AwaitTask::result(engine.start(filter, configuration, audio, microphone, path));
        EXPECT_EQ(engine.state(), RecordingState::recording());
        QElapsedTimer timer;
        timer.start();
        pump(milliseconds);
        EXPECT_TRUE(waitFor(enough, 30000));
        recordedSeconds = double(timer.elapsed()) / 1000;
        AwaitTask::result(engine.stop());
        return engine.state();
    }

    // A window that does not change, in place of the animation, recorded with its sound.
    ContentFilter stillWindow(const QWidget& still)
    {
        window.hide();
        pump(300);
        configuration.width = 300;
        configuration.height = 200;
        configuration.capturesAudio = true;
        WindowRecord record;
        record.windowID = quint32(still.winId());
        record.frame = QRectF(still.geometry());
        return ContentFilter::forWindow(record);
    }

    TemporaryHome home;
    PulseAudioServer pulse;
    Animation window;
    RecordingEngine engine { CaptureStreamFactory::system(), AssetWriterFactory::system(), MicrophoneSource::system() };
    StreamConfiguration configuration;
    QString path;
    double recordedSeconds = 0;
};

TEST_F(X11RecordingTest, TheScreenWithContentAudioBecomesAnMp4WithBothTracksFromZero)
{
    ASSERT_TRUE(pulse.playTone("speaker", 440));
    configuration.width = 960; // half size: the stream scales
    configuration.height = 540;
    configuration.capturesAudio = true;
    EXPECT_EQ(
        record(screen(), true, false, 2000, [&] { return engine.frameCount() > 40; }), RecordingState::finished(path));

    const MediaProbe probe = MediaProbe::read(path);
    ASSERT_TRUE(probe.error.isEmpty()) << qPrintable(probe.error);
    ASSERT_EQ(probe.count(true), 1);
    ASSERT_EQ(probe.count(false), 1);
    const MediaProbe::Stream& video = *probe.first(true);
    const MediaProbe::Stream& audio = *probe.first(false);
    EXPECT_EQ(video.codec, "h264");
    EXPECT_EQ(QSize(video.width, video.height), QSize(960, 540));
    EXPECT_EQ(video.decodedFrames, engine.frameCount());
    EXPECT_NEAR(video.startTime, 0.0, 1e-3);
    EXPECT_NEAR(video.decodedSeconds, recordedSeconds, 0.3);
    EXPECT_EQ(audio.codec, "aac");
    EXPECT_EQ(audio.sampleRate, 48000);
    EXPECT_EQ(audio.channels, 2);
    EXPECT_NEAR(audio.startTime, 0.0, 1.0 / 30);
    // Each track starts at its own first sample and runs to the stop. The audio ends at most
    // one 10 ms buffer past the stop, plus the padding of its last AAC frame, and its recorder
    // starts before the first frame is grabbed: it is never much longer than the video. It
    // is shorter by however long the sound server takes to hand over the first buffer of a
    // new monitor stream: 10-70 ms on a quiet machine, up to 0.16 s at a load of 15 on eight
    // cores, while the first frame comes within milliseconds. A track cut short at the stop
    // is caught directly by the sound recorder's own stop test below.
    EXPECT_LT(audio.decodedSeconds, video.decodedSeconds + 0.1);
    EXPECT_GT(audio.decodedSeconds, video.decodedSeconds - 0.5);
    EXPECT_GT(audio.audioPeak, 0.05f); // the tone, not silence
}

TEST_F(X11RecordingTest, TheMicrophoneAloneFillsTheAudioTrack)
{
    ASSERT_TRUE(pulse.playTone("micfeed", 660));
    configuration.width = 640;
    configuration.height = 360;
    configuration.capturesAudio = false;
    EXPECT_EQ(record(screen(), true, true, 1500), RecordingState::finished(path));
    const MediaProbe probe = MediaProbe::read(path);
    ASSERT_EQ(probe.count(false), 1);
    EXPECT_GT(probe.first(false)->decodedSeconds, 1.0);
    EXPECT_GT(probe.first(false)->audioPeak, 0.05f);
}

TEST_F(X11RecordingTest, MicrophoneAndContentAudioPlayTogetherInOneTrackOfTheRecordingsLength)
{
    ASSERT_TRUE(pulse.playTone("speaker", 440));
    ASSERT_TRUE(pulse.playTone("micfeed", 660));
    configuration.width = 640;
    configuration.height = 360;
    configuration.capturesAudio = true;
    EXPECT_EQ(record(screen(), true, true, 2500), RecordingState::finished(path));

    const MediaProbe probe = MediaProbe::read(path);
    ASSERT_EQ(probe.count(true), 1);
    ASSERT_EQ(probe.count(false), 1);
    const MediaProbe::Stream& audio = *probe.first(false);
    // Both sources' buffers laid end to end would make the track about twice as long.
    EXPECT_NEAR(audio.decodedSeconds, probe.first(true)->decodedSeconds, 0.3);
    // The last second (the microphone starts a little after the screen): both tones at
    // once, each near the level it has alone, and nothing at a frequency neither plays.
    const double to = audio.decodedSeconds - 0.2;
    const double from = to - 1.0;
    EXPECT_GT(audio.toneAmplitude(440, from, to), 0.06);
    EXPECT_GT(audio.toneAmplitude(660, from, to), 0.06);
    EXPECT_LT(audio.toneAmplitude(1000, from, to), 0.01);
}

TEST_F(X11RecordingTest, ASourceThatIsOnlyASinkMonitorIsNoMicrophone)
{
    QProcess::execute("pactl", { "set-default-source", "speaker.monitor" });
    MicrophoneCapture capture(MicrophoneSource::system());
    try {
        capture.start();
        FAIL() << "started without a microphone";
    } catch (const AppError& error) {
        EXPECT_EQ(error.localizedDescription(), "No microphone was found on this computer");
    }
    // Nor do the permission cards call it one.
    EXPECT_NE(MicrophoneSource::system().authorizationStatus(), MicrophoneSource::AuthorizationStatus::authorized);
}

TEST_F(X11RecordingTest, StoppingTheSoundRecorderStillDeliversWhatWasCapturedBeforeTheStop)
{
    // On a loaded machine the sound server falls behind and hands over its backlog in a burst
    // once it runs again; a stop that disconnected at once lost that audio, so the recording's
    // audio track ended early by however far the server lagged.
    ASSERT_TRUE(pulse.playTone("speaker", 440));
    PulseRecorder recorder(PulseRecorder::Device::defaultSinkMonitor, QStringLiteral("drain"));
    std::mutex mutex;
    std::optional<MediaTime> end;
    recorder.start(
        [&](const SampleBuffer& sample) {
            std::lock_guard lock(mutex);
            end = sample.presentationTime + sample.duration;
        },
        [](const QString&) {});
    const auto delivered = [&] {
        std::lock_guard lock(mutex);
        return end;
    };
    ASSERT_TRUE(waitFor([&] { return delivered().has_value(); }, 5000));
    // The server not being scheduled for a quarter of a second, then stopped as it resumes.
    ASSERT_GT(pulse.processId(), 0);
    ASSERT_EQ(::kill(pid_t(pulse.processId()), SIGSTOP), 0);
    const MediaTime stalled = MonotonicClock::now();
    waitFor([&] { return (MonotonicClock::now() - stalled).seconds() >= 0.25; }, 5000);
    const MediaTime stopAt = MonotonicClock::now();
    ::kill(pid_t(pulse.processId()), SIGCONT);
    recorder.stop();
    EXPECT_FALSE(recorder.isRunning());
    // Buffers are about 10 ms long: the last one delivered reaches the stop, less at most one.
    EXPECT_GT(delivered()->seconds(), stopAt.seconds() - 0.02)
        << "audio ends " << stopAt.seconds() - delivered()->seconds() << " s before the stop";
}

TEST_F(X11RecordingTest, AWindowRecordingEndsWithTheFileWhenTheWindowCloses)
{
    configuration.width = 400;
    configuration.height = 300;
    auto other = std::make_unique<Animation>();
    other->move(600, 400);
    other->show();
    pump(200);
    WindowRecord record;
    record.windowID = quint32(other->winId());
    record.frame = QRectF(600, 400, 400, 300);
    AwaitTask::result(engine.start(ContentFilter::forWindow(record), configuration, false, false, path));
    pump(800);
    other.reset(); // its X window goes with it
    QElapsedTimer timer;
    timer.start();
    while ((engine.state().kind == RecordingState::Kind::recording
               || engine.state().kind == RecordingState::Kind::finishing)
        && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(engine.state(), RecordingState::finished(path));
    const MediaProbe probe = MediaProbe::read(path);
    ASSERT_EQ(probe.count(true), 1);
    EXPECT_EQ(probe.first(true)->width, 400);
    EXPECT_GT(probe.first(true)->decodedFrames, 5);
}

} // namespace

namespace {

bool isRed(QRgb pixel)
{
    return qRed(pixel) > 180 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
}

} // namespace

TEST_F(X11RecordingTest, AFlashAndAToneStartedTogetherPlayTogether)
{
    // The sound server hands over a new stream's first buffer up to a second or more after
    // the first frame: each track starting at its own first sample put the sound that much
    // early. Both start at the first frame now, and late audio keeps its place.
    window.hide();
    Flash flash;
    flash.show();
    pump(300);
    TonePlayer player("speaker");
    ASSERT_TRUE(player.isPlaying());
    pump(300);
    configuration.width = 640;
    configuration.height = 360;
    configuration.capturesAudio = true;
    configuration.showsCursor = false; // the pointer rests in the middle of the screen
    AwaitTask::result(engine.start(screen(), configuration, true, false, path));
    pump(1500); // later than the sound server's first buffer
    flash.flash();
    player.sound();
    pump(1000);
    AwaitTask::result(engine.stop());
    ASSERT_EQ(engine.state(), RecordingState::finished(path));

    const MediaProbe probe = MediaProbe::read(path);
    ASSERT_EQ(probe.count(true), 1);
    ASSERT_EQ(probe.count(false), 1);
    const double seen = probe.first(true)->firstFrameWhere(isRed);
    const double heard = probe.first(false)->firstSoundAbove(0.1f);
    ASSERT_GT(seen, 1.0);
    ASSERT_GT(heard, 1.0);
    EXPECT_NEAR(heard, seen, 0.1) << "seen at " << seen << " s, heard at " << heard << " s";
}

TEST_F(X11RecordingTest, AStillScreenKeepsItsLengthAndBothTracksEndTogether)
{
    // Unchanged frames are not written, so a still window gave a file of one frame.
    Flash still;
    still.show();
    ASSERT_EQ(record(stillWindow(still), true, false, 3000), RecordingState::finished(path));
    const double recorded = recordedSeconds;

    const MediaProbe probe = MediaProbe::read(path);
    ASSERT_EQ(probe.count(true), 1);
    ASSERT_EQ(probe.count(false), 1);
    const MediaProbe::Stream& video = *probe.first(true);
    EXPECT_NEAR(video.decodedSeconds, recorded, 0.2);
    // What players show: the track's own length, which once ran on by the last gap.
    EXPECT_NEAR(video.duration, recorded, 0.2);
    // Players seek by pictures: at least one a second.
    ASSERT_GE(video.frameTimes.size(), 4u);
    for (size_t i = 1; i < video.frameTimes.size(); ++i)
        EXPECT_LE(video.frameTimes[i] - video.frameTimes[i - 1], 1.2) << "picture " << i;
    const MediaProbe::Stream& audio = *probe.first(false);
    EXPECT_NEAR(audio.startTime + audio.decodedSeconds, video.startTime + video.decodedSeconds, 0.2);
}

TEST_F(X11RecordingTest, SoundPlayingThroughoutIsHeardFromTheFirstFrameToTheLast)
{
    // A player that keeps two seconds queued makes the sink render that far ahead, and the
    // sound playing before its next render never reached the recording: the file's sound
    // began up to 1.7 s after its first frame. Two recordings in a row, since the end of
    // the first lets the sink go back to long blocks at once.
    ASSERT_TRUE(pulse.playTone("speaker", 440, 2000));
    Flash still;
    still.show();
    const ContentFilter filter = stillWindow(still);
    for (int recording = 1; recording <= 2; ++recording) {
        SCOPED_TRACE(recording);
        ASSERT_EQ(record(filter, true, false, 2500), RecordingState::finished(path));

        const MediaProbe probe = MediaProbe::read(path);
        ASSERT_EQ(probe.count(true), 1);
        ASSERT_EQ(probe.count(false), 1);
        const MediaProbe::Stream& video = *probe.first(true);
        const MediaProbe::Stream& audio = *probe.first(false);
        ASSERT_FALSE(video.frameTimes.empty());
        // The tone's amplitude is 1/8.
        ASSERT_GE(audio.firstSoundAbove(0.01f), 0.0) << "no sound at all";
        EXPECT_NEAR(audio.firstSoundAbove(0.01f), video.frameTimes.front(), 0.25);
        EXPECT_NEAR(audio.lastSoundAbove(0.01f), video.frameTimes.back(), 0.25);
    }
}

TEST_F(X11RecordingTest, ADisplayRecordingLeavesOutTheWindowsOfExcludedApplications)
{
    // The recording panel, with its running clock, was in every full-screen recording.
    window.hide();
    Flash ours;
    ours.flash();
    ours.show();
    pump(300);
    configuration.width = 640;
    configuration.height = 360;
    configuration.showsCursor = false;
    ApplicationRecord self;
    self.processID = qint32(QCoreApplication::applicationPid());
    AwaitTask::result(
        engine.start(ContentFilter::forDisplay(screen().display, { self }), configuration, false, false, path));
    pump(1500);
    AwaitTask::result(engine.stop());
    ASSERT_EQ(engine.state(), RecordingState::finished(path));

    const MediaProbe probe = MediaProbe::read(path);
    ASSERT_EQ(probe.count(true), 1);
    const MediaProbe::Stream& video = *probe.first(true);
    ASSERT_GE(video.frameCentres.size(), 2u);
    EXPECT_LT(video.firstFrameWhere(isRed), 0) << "our window is in the recording";
    // What lies beneath it shows instead: the bare screen.
    const QRgb beneath = video.frameCentres.back();
    EXPECT_LT(qRed(beneath) + qGreen(beneath) + qBlue(beneath), 60) << std::hex << beneath;
}
