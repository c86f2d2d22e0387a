// Sustained screen recording: the recording engine with its real X11, FFmpeg and PulseAudio
// backends records a changing 1920 × 1080 screen for 20 s at 30 and 60 frames a second.
// Counters: frames handed to the writer against frames expected (the stream's ticks less the
// frames that showed nothing new), frames in the file, CPU seconds of this process, its peak
// memory, the file size, and how long start() took.
//
// BM_StartAndStop: how long a user waits on the engine, at the screen's full size: from
// pressing Start until the first frame is in the writer, and from pressing Stop until the
// file is finished (after 2 s of recording, so the encoder has work in hand as it would).
//
// BM_AudioVideoStart/<fps>/<playing>: with content audio from a private sound server, at the
// screen's full size, at 30 and 60 frames a second, with the speaker idle (0) or already
// playing a quiet tone (1): how long after pressing Start the first frame and the first
// buffer of sound reach the engine, where the first sound sits on the file's timeline, and
// the A/V offset: the screen flashes red as a loud tone starts (within a few milliseconds of
// each other), and the offset is when the tone is heard in the file less when the flash is
// seen (only when the bench brings its own X server and content, which does the flashing).
//
// BM_AudioVideoSpan/<loaded>: a tone plays into the speaker from before Start until after
// Stop, and each run records about 4 s of the full screen at 30 frames a second: where the
// file's first and last sound are against its first and last frame (positive: the sound
// starts after the first frame, or ends before the last), and the longest silence between.
// Loaded (1): every core this process may use also runs a busy loop, as a build beside the
// recording would; `taskset -c 0,1` before the bench makes that a loaded two-core machine.
//
// BM_EraseOwnWindows/0 and /1: the cost of leaving this program's windows out of a display
// recording: one 1920 × 1080 frame grabbed as a stream grabs it, without (0) and with (1) a
// window of the size of the recording panel to paint out of every frame.
//
// Run under bench/recording-vs-ffmpeg.sh, which provides the X server and the moving content
// and runs ffmpeg's x11grab on the same screen. Started alone it brings both itself, with a
// screen of BRIMLOW_BENCH_SCREEN pixels ("3840x2160"; 1920x1080 when unset).
// `RecordingBench --animate` is the moving content: a full-screen window repainted 60 times a second.

#include "support/AwaitTask.h"
#include "support/MediaProbe.h"
#include "support/PulseAudioServer.h"
#include "support/TonePlayer.h"
#include "support/XvfbServer.h"

#include "Capture/CaptureEngine.h"
#include "Recording/RecordingEngine.h"
#include "platform/AssetWriterFactory.h"
#include "platform/CaptureStreamFactory.h"
#include "platform/MicrophoneSource.h"
#include "platform/linux/MonotonicClock.h"
#include "platform/linux/XcbFrameGrabber.h"
#include "platform/linux/XcbScreenCaptureBackend.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <mutex>
#include <optional>
#include <vector>

#include <sched.h>
#include <unistd.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

double recordSeconds()
{
    bool ok = false;
    const double seconds = qEnvironmentVariable("BRIMLOW_BENCH_SECONDS").toDouble(&ok);
    return ok && seconds > 0 ? seconds : 20.0;
}

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double peakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Waits for the engine's task; what it throws ends the benchmark with that error, where
// waiting on it alone would never return.
bool awaited(benchmark::State& state, QCoro::Task<void>&& task)
{
    try {
        AwaitTask::result(std::move(task));
        return true;
    } catch (const std::exception& error) {
        state.SkipWithError(describeError(error).toStdString().c_str());
        return false;
    }
}

DisplayRecord primaryDisplay()
{
    return XcbScreenCaptureBackend().shareableContent().displays.value(0);
}

// A recording of the whole display with its sound, as the panel starts one by default.
StreamConfiguration displayWithSound(const DisplayRecord& display, int fps, bool showsCursor)
{
    StreamConfiguration configuration;
    configuration.width = display.width;
    configuration.height = display.height;
    configuration.showsCursor = showsCursor;
    configuration.minimumFrameInterval = { 1, fps };
    configuration.queueDepth = 6;
    configuration.capturesAudio = true;
    configuration.sampleRate = 48000;
    configuration.channelCount = 2;
    return configuration;
}

// Runs the event loop (frame counts and the elapsed timer arrive through it) without spinning.
void pump(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// The system's streams, with their screen samples counted on the way to the engine: a frame
// the stream marks idle showed nothing new, so it is not a frame the engine should write.
class CountingStreamFactory : public CaptureStreamFactory {
public:
    std::unique_ptr<CaptureStream> makeStream(
        const ContentFilter& filter, const StreamConfiguration& configuration, CaptureStreamDelegate* delegate) override
    {
        return std::make_unique<Stream>(
            CaptureStreamFactory::system().makeStream(filter, configuration, delegate), m_counts);
    }
    // Frames the stream's rate allowed between its first and last frame, less those that
    // showed nothing new.
    double expectedFrames(int fps) const
    {
        std::lock_guard lock(m_counts.mutex);
        if (!m_counts.first.isValid())
            return 0;
        const double span = (m_counts.last - m_counts.first).seconds();
        return std::round(span * fps) + 1 - m_counts.idle;
    }
    int idleFrames() const
    {
        std::lock_guard lock(m_counts.mutex);
        return m_counts.idle;
    }

private:
    struct Counts {
        mutable std::mutex mutex;
        MediaTime first;
        MediaTime last;
        int idle = 0;
    };
    class Stream : public CaptureStream, private CaptureStreamOutput {
    public:
        Stream(std::unique_ptr<CaptureStream> stream, Counts& counts)
            : m_stream(std::move(stream))
            , m_counts(counts)
        {
        }
        void addStreamOutput(CaptureStreamOutput* output, CaptureStreamOutput::Type type) override
        {
            if (type == CaptureStreamOutput::Type::screen) {
                m_screen = output;
                output = this;
            }
            m_stream->addStreamOutput(output, type);
        }
        void startCapture() override { m_stream->startCapture(); }
        void stopCapture() override { m_stream->stopCapture(); }

    private:
        void stream(CaptureStream&, const SampleBuffer& sample, Type type) override
        {
            {
                std::lock_guard lock(m_counts.mutex);
                if (!m_counts.first.isValid())
                    m_counts.first = sample.presentationTime;
                m_counts.last = sample.presentationTime;
                if (!CaptureEngine::isCompleteFrame(sample))
                    ++m_counts.idle;
            }
            m_screen->stream(*this, sample, type);
        }
        std::unique_ptr<CaptureStream> m_stream;
        Counts& m_counts;
        CaptureStreamOutput* m_screen = nullptr;
    };
    Counts m_counts;
};

void BM_SustainedRecording(benchmark::State& state)
{
    const int fps = int(state.range(0));
    const double seconds = recordSeconds();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.mp4"));
    CountingStreamFactory streams;
    RecordingEngine engine(streams, AssetWriterFactory::system(), MicrophoneSource::system());
    // The screen as the capture layer lists it (this process has no screen list of Qt's, so
    // every display counts as scale 1, as it is on Xvfb).
    const DisplayRecord display = primaryDisplay();
    StreamConfiguration configuration;
    configuration.width = 1920;
    configuration.height = 1080;
    configuration.showsCursor = true;
    configuration.minimumFrameInterval = { 1, fps };
    configuration.queueDepth = 6;
    double cpu = 0;
    double startMs = 0;
    for (auto _ : state) {
        const double cpuBefore = cpuSeconds();
        QElapsedTimer starting;
        starting.start();
        if (!awaited(state, engine.start(ContentFilter::forDisplay(display, {}), configuration, false, false, path)))
            return;
        startMs = double(starting.nsecsElapsed()) / 1e6;
        pump(seconds);
        awaited(state, engine.stop());
        cpu = cpuSeconds() - cpuBefore;
    }
    // The recording's own peak: reading the file back below decodes it, which costs more.
    const double peakMB = peakMegabytes();
    // Frames that showed nothing new are not written, by design, so they are not expected.
    const double expected = streams.expectedFrames(fps);
    const MediaProbe probe = MediaProbe::read(path);
    state.counters["frames_expected"] = expected;
    state.counters["frames_idle"] = streams.idleFrames();
    state.counters["frames_written"] = double(engine.frameCount());
    state.counters["frames_in_file"] = probe.first(true) ? probe.first(true)->decodedFrames : 0;
    state.counters["skipped_pct"] = 100.0 * (expected - double(engine.frameCount())) / expected;
    state.counters["cpu_s"] = cpu;
    state.counters["start_ms"] = startMs;
    state.counters["peak_rss_MB"] = peakMB;
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
}
BENCHMARK(BM_SustainedRecording)->Arg(30)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_StartAndStop(benchmark::State& state)
{
    // The desktop's sound comes from a sound server of the bench's own: the engine refuses
    // content audio where none answers.
    PulseAudioServer pulse;
    if (!pulse.isRunning()) {
        state.SkipWithError("no sound server could be started");
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.mp4"));
    RecordingEngine engine(CaptureStreamFactory::system(), AssetWriterFactory::system(), MicrophoneSource::system());
    const DisplayRecord display = primaryDisplay();
    const StreamConfiguration configuration = displayWithSound(display, 30, true);
    QElapsedTimer clock;
    double firstFrameAt = -1;
    QObject::connect(&engine, &RecordingEngine::frameCountChanged, [&](qint64 count) {
        if (count >= 1 && firstFrameAt < 0)
            firstFrameAt = double(clock.nsecsElapsed()) / 1e6;
    });
    double startTotal = 0, firstFrameTotal = 0, stopTotal = 0, stopWorst = 0, firstFrameWorst = 0;
    int runs = 0;
    for (auto _ : state) {
        firstFrameAt = -1;
        clock.start();
        if (!awaited(state, engine.start(ContentFilter::forDisplay(display, {}), configuration, true, false, path)))
            return;
        startTotal += double(clock.nsecsElapsed()) / 1e6;
        while (firstFrameAt < 0 && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (firstFrameAt < 0) {
            awaited(state, engine.cancel());
            state.SkipWithError("no frame reached the engine within 10 s");
            return;
        }
        firstFrameTotal += firstFrameAt;
        firstFrameWorst = std::max(firstFrameWorst, firstFrameAt);
        pump(2.0);
        QElapsedTimer stopping;
        stopping.start();
        awaited(state, engine.stop());
        const double stopMs = double(stopping.nsecsElapsed()) / 1e6;
        stopTotal += stopMs;
        stopWorst = std::max(stopWorst, stopMs);
        ++runs;
        if (engine.state().kind != RecordingState::Kind::finished)
            state.SkipWithError(engine.state().message.toStdString().c_str());
    }
    state.counters["width"] = configuration.width;
    state.counters["height"] = configuration.height;
    state.counters["start_returns_ms"] = startTotal / runs;
    state.counters["first_frame_ms"] = firstFrameTotal / runs;
    state.counters["first_frame_worst_ms"] = firstFrameWorst;
    state.counters["stop_to_file_ms"] = stopTotal / runs;
    state.counters["stop_to_file_worst_ms"] = stopWorst;
}
BENCHMARK(BM_StartAndStop)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Notes when the first frame and the first buffer of sound reach the engine, on the
// stream's clock, and the first of each one's own time.
class FirstSampleFactory : public CaptureStreamFactory {
public:
    struct Firsts {
        std::mutex mutex;
        std::optional<MediaTime> frameArrived, frameTime, soundArrived, soundTime;
    };
    std::unique_ptr<CaptureStream> makeStream(
        const ContentFilter& filter, const StreamConfiguration& configuration, CaptureStreamDelegate* delegate) override
    {
        return std::make_unique<Stream>(
            CaptureStreamFactory::system().makeStream(filter, configuration, delegate), firsts);
    }
    Firsts firsts;

private:
    class Stream : public CaptureStream, private CaptureStreamOutput {
    public:
        Stream(std::unique_ptr<CaptureStream> stream, Firsts& firsts)
            : m_stream(std::move(stream))
            , m_firsts(firsts)
        {
        }
        void addStreamOutput(CaptureStreamOutput* output, CaptureStreamOutput::Type type) override
        {
            m_outputs[int(type)] = output;
            m_stream->addStreamOutput(this, type);
        }
        void startCapture() override { m_stream->startCapture(); }
        void stopCapture() override { m_stream->stopCapture(); }

    private:
        void stream(CaptureStream&, const SampleBuffer& sample, Type type) override
        {
            {
                std::lock_guard lock(m_firsts.mutex);
                const bool screen = type == Type::screen;
                std::optional<MediaTime>& arrived = screen ? m_firsts.frameArrived : m_firsts.soundArrived;
                if (!arrived) {
                    arrived = MonotonicClock::now();
                    (screen ? m_firsts.frameTime : m_firsts.soundTime) = sample.presentationTime;
                }
            }
            m_outputs[int(type)]->stream(*this, sample, type);
        }
        std::unique_ptr<CaptureStream> m_stream;
        Firsts& m_firsts;
        CaptureStreamOutput* m_outputs[3] = {};
    };
};

// Where the animation looks for the word to flash.
QString flashFile()
{
    return QStringLiteral("/tmp/brimlow-bench-flash-%1").arg(qEnvironmentVariable("BRIMLOW_BENCH_FLASH_ID"));
}

bool ownsAnimation = false;

void BM_AudioVideoStart(benchmark::State& state)
{
    const int fps = int(state.range(0));
    PulseAudioServer pulse;
    if (!pulse.isRunning() || (state.range(1) && !pulse.playTone(QStringLiteral("speaker"), 440))) {
        state.SkipWithError("no sound server could be started");
        return;
    }
    TonePlayer player(QStringLiteral("speaker"));
    pump(0.5);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.mp4"));
    FirstSampleFactory streams;
    RecordingEngine engine(streams, AssetWriterFactory::system(), MicrophoneSource::system());
    const DisplayRecord display = primaryDisplay();
    // Without the pointer: it rests where the flash is read.
    const StreamConfiguration configuration = displayWithSound(display, fps, false);
    double frameMs = 0, soundMs = 0, soundAtS = 0, offsetMs = 0;
    for (auto _ : state) {
        QFile::remove(flashFile());
        const MediaTime pressed = MonotonicClock::now();
        if (!awaited(state, engine.start(ContentFilter::forDisplay(display, {}), configuration, true, false, path)))
            return;
        pump(2.0);
        if (ownsAnimation) {
            QFile(flashFile()).open(QIODevice::WriteOnly);
            player.sound();
        }
        pump(1.0);
        awaited(state, engine.stop());
        if (engine.state().kind != RecordingState::Kind::finished) {
            state.SkipWithError(engine.state().message.toStdString().c_str());
            return;
        }
        std::lock_guard lock(streams.firsts.mutex);
        if (!streams.firsts.frameArrived || !streams.firsts.soundArrived) {
            state.SkipWithError("no frame or no sound arrived");
            return;
        }
        frameMs = (*streams.firsts.frameArrived - pressed).seconds() * 1000;
        soundMs = (*streams.firsts.soundArrived - pressed).seconds() * 1000;
        soundAtS = (*streams.firsts.soundTime - *streams.firsts.frameTime).seconds();
    }
    QFile::remove(flashFile());
    if (ownsAnimation) {
        const MediaProbe probe = MediaProbe::read(path);
        const auto red = [](QRgb p) { return qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90; };
        const double seen = probe.first(true) ? probe.first(true)->firstFrameWhere(red) : -1;
        // Above the quiet tone (0.125), below the loud one (0.5).
        const double heard = probe.first(false) ? probe.first(false)->firstSoundAbove(0.3f) : -1;
        if (seen < 0 || heard < 0) {
            state.SkipWithError("the flash or the tone is not in the file");
            return;
        }
        offsetMs = (heard - seen) * 1000;
        state.counters["av_offset_ms"] = offsetMs;
    }
    state.counters["first_frame_ms"] = frameMs;
    state.counters["first_sound_ms"] = soundMs;
    state.counters["first_sound_in_file_s"] = soundAtS;
}
BENCHMARK(BM_AudioVideoStart)
    ->ArgsProduct({ { 30, 60 }, { 0, 1 } })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One busy process on each core this process may run on, for as long as the object lives.
class CpuLoad {
public:
    CpuLoad()
    {
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        const int count = sched_getaffinity(0, sizeof(cpus), &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
        for (int i = 0; i < count; ++i) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                for (;;)
                    asm volatile("");
            }
            if (child > 0)
                m_children.push_back(child);
        }
    }
    ~CpuLoad()
    {
        for (const pid_t child : m_children) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }
    CpuLoad(const CpuLoad&) = delete;
    CpuLoad& operator=(const CpuLoad&) = delete;

private:
    std::vector<pid_t> m_children;
};

// The longest stretch between `from` and `to` (seconds on the file's timeline) without a
// sample louder than `level`.
double longestSilence(const MediaProbe::Stream& audio, float level, double from, double to)
{
    const auto index = [&](double t) {
        return size_t(std::clamp((t - audio.startTime) * audio.sampleRate, 0.0, double(audio.audioSamples.size())));
    };
    size_t longest = 0;
    size_t run = 0;
    for (size_t i = index(from); i < index(to); ++i) {
        run = std::abs(audio.audioSamples[i]) > level ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return double(longest) / std::max(1, audio.sampleRate);
}

void BM_AudioVideoSpan(benchmark::State& state)
{
    PulseAudioServer pulse;
    if (!pulse.isRunning() || !pulse.playTone(QStringLiteral("speaker"), 440, int(state.range(1)))) {
        state.SkipWithError("no sound server could be started");
        return;
    }
    std::optional<CpuLoad> load;
    if (state.range(0))
        load.emplace();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.mp4"));
    RecordingEngine engine(CaptureStreamFactory::system(), AssetWriterFactory::system(), MicrophoneSource::system());
    const DisplayRecord display = primaryDisplay();
    const StreamConfiguration configuration = displayWithSound(display, 30, true);
    for (auto _ : state) {
        if (!awaited(state, engine.start(ContentFilter::forDisplay(display, {}), configuration, true, false, path)))
            return;
        pump(4.0);
        awaited(state, engine.stop());
    }
    load.reset();
    if (engine.state().kind != RecordingState::Kind::finished) {
        state.SkipWithError(engine.state().message.toStdString().c_str());
        return;
    }
    const MediaProbe probe = MediaProbe::read(path);
    const MediaProbe::Stream* video = probe.first(true);
    const MediaProbe::Stream* audio = probe.first(false);
    // The tone's amplitude is 1/8.
    constexpr float level = 0.01f;
    if (!video || video->frameTimes.empty() || !audio || audio->firstSoundAbove(level) < 0) {
        state.SkipWithError("the file has no picture or no sound");
        return;
    }
    const double firstFrame = video->frameTimes.front();
    const double lastFrame = video->frameTimes.back();
    const double firstSound = audio->firstSoundAbove(level);
    const double lastSound = audio->lastSoundAbove(level);
    state.counters["frames_s"] = lastFrame - firstFrame;
    state.counters["sound_starts_after_first_frame_s"] = firstSound - firstFrame;
    state.counters["sound_ends_before_last_frame_s"] = lastFrame - lastSound;
    state.counters["longest_silence_s"] = longestSilence(*audio, level, firstSound, lastSound);
}
BENCHMARK(BM_AudioVideoSpan)
    ->ArgsProduct({ { 0, 1 }, { 200, 2000 } })
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_EraseOwnWindows(benchmark::State& state)
{
    const DisplayRecord display = primaryDisplay();
    StreamConfiguration configuration;
    configuration.width = 1920;
    configuration.height = 1080;
    configuration.showsCursor = true;
    QList<ApplicationRecord> excluded;
    std::unique_ptr<QProcess> panel;
    if (state.range(0)) {
        // A window of the recording panel's size, in a process of its own to be left out.
        panel = std::make_unique<QProcess>();
        panel->start(QCoreApplication::applicationFilePath(), { QStringLiteral("--panel") });
        panel->waitForStarted();
        pump(1.0);
        ApplicationRecord app;
        app.processID = qint32(panel->processId());
        excluded.append(app);
    }
    XcbFrameGrabber grabber(ContentFilter::forDisplay(display, excluded), configuration);
    QImage frame = grabber.makeBuffer({ 1920, 1080 });
    grabber.grab(frame); // the first erase redirects the other windows once
    for (auto _ : state)
        grabber.grab(frame);
    state.counters["frame_budget_60fps_ms"] = 1000.0 / 60;
    if (panel) {
        panel->kill();
        panel->waitForFinished();
    }
}
BENCHMARK(BM_EraseOwnWindows)->Arg(0)->Arg(1)->MinTime(3.0)->Unit(benchmark::kMillisecond)->UseRealTime();

QSize benchScreen()
{
    const QStringList parts = qEnvironmentVariable("BRIMLOW_BENCH_SCREEN").split(QLatin1Char('x'));
    if (parts.size() == 2 && parts[0].toInt() > 0 && parts[1].toInt() > 0)
        return { parts[0].toInt(), parts[1].toInt() };
    return { 1920, 1080 };
}

// Full-screen content that changes every frame: moving bars over a shifting colour.
class Animation : public QWidget {
public:
    Animation()
    {
        setGeometry(QRect(QPoint(0, 0), benchScreen()));
        connect(&m_timer, &QTimer::timeout, this, [this] {
            ++m_step;
            update();
        });
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.start(16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (QFile::exists(flashFile())) {
            painter.fillRect(rect(), Qt::red);
            return;
        }
        painter.fillRect(rect(), QColor::fromHsv((m_step * 3) % 360, 120, 220));
        for (int i = 0; i < 8; ++i)
            painter.fillRect((m_step * (4 + i) + i * 240) % width(), i * height() / 8, 160, height() / 8, Qt::black);
        painter.drawText(40, 40, QString::number(m_step));
    }

private:
    QTimer m_timer;
    int m_step = 0;
};

// A still window of the recording panel's size, for the eraser to leave out.
int showPanel(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QWidget panel;
    panel.setGeometry(700, 300, 430, 460);
    panel.show();
    return app.exec();
}

int animate(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    Animation animation;
    animation.show();
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--animate")
        return animate(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--panel")
        return showPanel(argc, argv);
    qputenv("BRIMLOW_BENCH_FLASH_ID", QByteArray::number(qint64(::getpid())));
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    std::unique_ptr<XvfbServer> xvfb;
    std::unique_ptr<QProcess> animation;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        xvfb = std::make_unique<XvfbServer>(benchScreen().width(), benchScreen().height());
        xvfb->exportDisplay();
        animation = std::make_unique<QProcess>();
        animation->start(QString::fromLocal8Bit(argv[0]), { QStringLiteral("--animate") });
        animation->waitForStarted();
        ownsAnimation = true;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    if (animation)
        pump(1.0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (animation) {
        animation->kill();
        animation->waitForFinished();
    }
    return 0;
}
