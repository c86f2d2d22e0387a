#include "support/PulseAudioServer.h"
#include "support/WaitFor.h"

#include "base/AppError.h"
#include "platform/linux/MonotonicClock.h"
#include "platform/linux/X11CaptureStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// Counts the buffers it hands out and how many of them are still alive, so a test sees
// whether the stream fills its pool before the clock starts and lets it go afterwards.
struct GrabberLog {
    std::atomic<int> made { 0 };
    std::atomic<int> alive { 0 };
    std::atomic<int> grabs { 0 };
    std::atomic<int> failAtGrab { -1 };
    std::atomic<bool> still { false }; // every grab shows the same picture
};

class CountingGrabber : public FrameGrabber {
public:
    explicit CountingGrabber(std::shared_ptr<GrabberLog> log)
        : m_log(std::move(log))
    {
    }

    void grab(QImage& target) override
    {
        const int n = m_log->grabs++;
        if (n == m_log->failAtGrab)
            throw AppError(QStringLiteral("The window is gone"));
        target.fill(m_log->still ? QColor(Qt::darkCyan) : QColor::fromRgb(uint(n) * 7919u));
    }

    QImage makeBuffer(const QSize& size) override
    {
        struct Buffer {
            std::unique_ptr<uchar[]> pixels;
            std::shared_ptr<GrabberLog> log;
        };
        ++m_log->made;
        ++m_log->alive;
        auto* buffer
            = new Buffer { std::make_unique<uchar[]>(size_t(size.width()) * size_t(size.height()) * 4), m_log };
        return QImage(
            buffer->pixels.get(), size.width(), size.height(), size.width() * 4, QImage::Format_RGB32,
            [](void* info) {
                std::unique_ptr<Buffer> owned(static_cast<Buffer*>(info));
                --owned->log->alive;
            },
            buffer);
    }

private:
    std::shared_ptr<GrabberLog> m_log;
};

// Lets every frame go at once, as the recording engine does once it has handed the frame on.
class FrameCounter : public CaptureStreamOutput {
public:
    void stream(CaptureStream&, const SampleBuffer& sample, Type) override
    {
        if (!sample.image.isNull())
            ++frames;
    }
    std::atomic<int> frames { 0 };
};

// Keeps every frame it is given, as a receiver that has fallen far behind would.
class FrameHoarder : public CaptureStreamOutput {
public:
    void stream(CaptureStream&, const SampleBuffer& sample, Type) override
    {
        std::lock_guard lock(mutex);
        held.push_back(sample.image);
    }
    size_t count()
    {
        std::lock_guard lock(mutex);
        return held.size();
    }
    std::mutex mutex;
    std::vector<QImage> held;
};

// Keeps the time and status of every frame.
class FrameTimes : public CaptureStreamOutput {
public:
    struct Frame {
        double seconds;
        bool complete;
        QRgb pixel;
    };
    void stream(CaptureStream&, const SampleBuffer& sample, Type) override
    {
        std::lock_guard lock(mutex);
        frames.push_back({ sample.presentationTime.seconds(), sample.isCompleteFrame(), sample.image.pixel(0, 0) });
    }
    std::vector<Frame> complete()
    {
        std::lock_guard lock(mutex);
        std::vector<Frame> result;
        for (const Frame& f : frames) {
            if (f.complete)
                result.push_back(f);
        }
        return result;
    }
    std::mutex mutex;
    std::vector<Frame> frames;
};

// Where the sound it is given starts and ends, on the stream's clock.
class SoundSpan : public CaptureStreamOutput {
public:
    void stream(CaptureStream&, const SampleBuffer& sample, Type) override
    {
        if (!sample.audio)
            return;
        const std::vector<float>& samples = sample.audio->samples;
        if (std::none_of(samples.begin(), samples.end(), [](float s) { return std::abs(s) > 0.01f; }))
            return;
        std::lock_guard lock(mutex);
        if (!first)
            first = sample.presentationTime.seconds();
        end = (sample.presentationTime + sample.duration).seconds();
    }
    std::mutex mutex;
    std::optional<double> first;
    std::optional<double> end;
};

StreamConfiguration configuration(int queueDepth, QSize size = QSize(64, 32))
{
    StreamConfiguration c;
    c.width = size.width();
    c.height = size.height();
    c.minimumFrameInterval = { 1, 200 };
    c.queueDepth = queueDepth;
    return c;
}

TEST(X11CaptureStreamTest, FillsItsPoolBeforeStartingReusesItWhileRunningAndLetsItGoOnStop)
{
    auto log = std::make_shared<GrabberLog>();
    X11CaptureStream stream({}, configuration(6), nullptr, [log] { return std::make_unique<CountingGrabber>(log); });
    FrameCounter counter;
    stream.addStreamOutput(&counter, CaptureStreamOutput::Type::screen);

    stream.startCapture();
    // Four buffers, each already written once by the grabber.
    EXPECT_EQ(log->made, 4);
    EXPECT_GE(log->grabs, 4);
    ASSERT_TRUE(waitFor([&] { return counter.frames >= 60; }, 10000));
    // A receiver that lets frames go at once never needs more than the filled pool.
    EXPECT_EQ(log->made, 4);
    stream.stopCapture();
    EXPECT_EQ(log->alive, 0);
}

TEST(X11CaptureStreamTest, StillContentGivesAFrameASecondAndTheLastFrameAgainAtTheStop)
{
    // A recording of a screen that does not change was one frame long: players could not
    // seek in it, and its picture ended long before its sound. A stop just after a recorded
    // frame needs no repeat: one a few milliseconds later gave players two pictures for one
    // tick of their clock.
    const double interval = 1.0 / 30;
    for (const bool stopJustAfterAFrame : { false, true }) {
        SCOPED_TRACE(stopJustAfterAFrame ? "stop just after a frame" : "stop between frames");
        auto log = std::make_shared<GrabberLog>();
        log->still = true;
        StreamConfiguration still = configuration(6);
        still.minimumFrameInterval = { 1, 30 };
        X11CaptureStream stream({}, still, nullptr, [log] { return std::make_unique<CountingGrabber>(log); });
        FrameTimes times;
        stream.addStreamOutput(&times, CaptureStreamOutput::Type::screen);
        stream.startCapture();
        ASSERT_TRUE(waitFor([&] { return times.complete().size() >= 3; }, 10000));
        if (!stopJustAfterAFrame) {
            ASSERT_TRUE(waitFor([&] {
                const double lastRecorded = times.complete().back().seconds;
                std::lock_guard lock(times.mutex);
                return times.frames.back().seconds - lastRecorded > 0.2;
            }));
        }
        const double stopCalled = MonotonicClock::now().seconds();
        stream.stopCapture();
        const double stopReturned = MonotonicClock::now().seconds();

        const std::vector<FrameTimes::Frame> complete = times.complete();
        ASSERT_GE(complete.size(), 3u);
        for (size_t i = 1; i + 1 < complete.size(); ++i) {
            const double gap = complete[i].seconds - complete[i - 1].seconds;
            EXPECT_GT(gap, 0.9) << "frame " << i; // unchanged frames in between stay idle
            EXPECT_LT(gap, 1.5) << "frame " << i;
        }
        EXPECT_GT(times.frames.size(), complete.size() * 10);
        // The picture lasts as long as the recording: its last frame lasts one interval.
        EXPECT_GE(complete.back().seconds + interval, stopCalled);
        EXPECT_LE(complete.back().seconds, stopReturned);
        EXPECT_GE(complete.back().seconds - complete[complete.size() - 2].seconds, interval);
        EXPECT_EQ(complete.back().pixel, QColor(Qt::darkCyan).rgb());
        if (!stopJustAfterAFrame) {
            ASSERT_GE(complete.size(), 4u);
            EXPECT_GE(complete.back().seconds, stopCalled);
            EXPECT_EQ(times.frames.back().seconds, complete.back().seconds);
        }
    }
}

TEST(X11CaptureStreamTest, SoundPlayingBeforeTheStartLastsFromTheFirstFrameToTheStop)
{
    // A player that keeps two seconds queued makes the sink render that far ahead, and its
    // monitor carries nothing of it until the sink renders again: the first frame came up
    // to 1.7 s before the first sound. A recording that ends lets the sink go back to long
    // blocks at once, so the second of two recordings in a row meets one for sure.
    PulseAudioServer pulse;
    ASSERT_TRUE(pulse.isRunning());
    ASSERT_TRUE(pulse.playTone("speaker", 440, 2000));
    StreamConfiguration withAudio = configuration(6);
    withAudio.minimumFrameInterval = { 1, 30 };
    withAudio.capturesAudio = true;
    for (int recording = 1; recording <= 2; ++recording) {
        SCOPED_TRACE(recording);
        auto log = std::make_shared<GrabberLog>();
        X11CaptureStream stream({}, withAudio, nullptr, [log] { return std::make_unique<CountingGrabber>(log); });
        FrameTimes frames;
        SoundSpan sound;
        stream.addStreamOutput(&frames, CaptureStreamOutput::Type::screen);
        stream.addStreamOutput(&sound, CaptureStreamOutput::Type::audio);
        stream.startCapture();
        ASSERT_TRUE(waitFor([&] { return frames.complete().size() >= 30; }, 10000));
        stream.stopCapture();

        const std::vector<FrameTimes::Frame> complete = frames.complete();
        std::lock_guard lock(sound.mutex);
        ASSERT_TRUE(sound.first && sound.end) << "no sound in " << complete.size() << " frames";
        EXPECT_LT(*sound.first - complete.front().seconds, 0.1);
        EXPECT_GT(*sound.end - complete.back().seconds, -0.05);
    }
}

TEST(X11CaptureStreamTest, ContentAudioWithoutASoundServerRefusesTheStartAndSaysWhy)
{
    // It recorded the screen with an empty sound track, and only the log said why.
    const QByteArray previous = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/brimlow-test/native");
    auto log = std::make_shared<GrabberLog>();
    StreamConfiguration withAudio = configuration(6);
    withAudio.capturesAudio = true;
    {
        X11CaptureStream stream({}, withAudio, nullptr, [log] { return std::make_unique<CountingGrabber>(log); });
        FrameCounter frames;
        FrameCounter sound;
        stream.addStreamOutput(&frames, CaptureStreamOutput::Type::screen);
        stream.addStreamOutput(&sound, CaptureStreamOutput::Type::audio);
        try {
            stream.startCapture();
            ADD_FAILURE() << "started without sound";
        } catch (const AppError& error) {
            EXPECT_TRUE(error.localizedDescription().startsWith(
                "Could not record the audio of the captured content: Could not reach the sound server: "))
                << error.localizedDescription().toStdString();
        }
        EXPECT_EQ(log->alive, 0); // nothing of the attempt is kept
        EXPECT_EQ(frames.frames, 0);
    }
    if (previous.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", previous);
}

TEST(X11CaptureStreamTest, FramesOnTheirWayCostSkippedGrabsNotMemoryButKeptFramesDoNotStopTheStream)
{
    struct Case {
        QSize size;
        size_t pool; // small frames: the queue and a few more; large ones: what the budget allows
    };
    for (const Case& c : { Case { QSize(64, 32), 10 }, Case { QSize(2048, 1024), 3 } }) {
        EXPECT_EQ(X11CaptureStream::poolLimit(c.size, 6), c.pool) << c.size.width();
        auto log = std::make_shared<GrabberLog>();
        X11CaptureStream stream(
            {}, configuration(6, c.size), nullptr, [log] { return std::make_unique<CountingGrabber>(log); });
        FrameHoarder hoarder;
        stream.addStreamOutput(&hoarder, CaptureStreamOutput::Type::screen);
        stream.startCapture();
        // A receiver that lets nothing go: within the first second every further grab is
        // skipped rather than given a new buffer.
        ASSERT_TRUE(waitFor([&] { return stream.droppedFrames() >= 5; }, 10000)) << c.size.width();
        EXPECT_EQ(size_t(log->made), c.pool) << c.size.width();
        // Frames held for longer are kept, not late: the stream goes on with new buffers.
        EXPECT_TRUE(waitFor([&] { return hoarder.count() > c.pool + 2; }, 10000)) << c.size.width();
        stream.stopCapture();
        EXPECT_LE(size_t(log->made), 6u + 16u) << "the hard limit holds";
        hoarder.held.clear();
        EXPECT_EQ(log->alive, 0) << c.size.width();
    }
}

TEST(X11CaptureStreamTest, AStartWhoseFirstGrabsFailThrowsAndKeepsNoBuffers)
{
    for (const int failing : { 0, 3 }) {
        auto log = std::make_shared<GrabberLog>();
        log->failAtGrab = failing;
        X11CaptureStream stream(
            {}, configuration(4), nullptr, [log] { return std::make_unique<CountingGrabber>(log); });
        FrameCounter counter;
        stream.addStreamOutput(&counter, CaptureStreamOutput::Type::screen);
        EXPECT_THROW(stream.startCapture(), AppError) << failing;
        EXPECT_EQ(log->alive, 0) << failing;
        EXPECT_EQ(counter.frames, 0) << failing;
    }
}

} // namespace
