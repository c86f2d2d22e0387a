/*
 * Tests RecordingEngine, which runs a capture stream, an asset writer and a microphone capture,
 * each made by a factory. The fixture builds a fresh engine over fakes for every test and awaits
 * its tasks through AwaitTask. It then feeds screen and audio buffers to the stream and drains the
 * engine's writer queue before reading what the writer received. The cases cover the first frame
 * becoming time zero on both tracks, frame filtering, and the audio reorder buffer that flushes at
 * 24 pending items in time order. They also cover races between stop, cancel and finishForExit,
 * failures of start, the writer and the microphone, and published values changing only on the GUI
 * thread.
 */
#include "RecordingTestSupport.h"
#include "support/AwaitTask.h"
#include "support/TemporaryHome.h"

#include "Recording/RecordingEngine.h"
#include "Recording/RecordingError.h"
#include "platform/fake/FakeAssetWriterFactory.h"
#include "platform/fake/FakeCaptureStreamFactory.h"
#include "platform/fake/FakeMicrophoneSource.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <future>
#include <gtest/gtest.h>

using namespace RecordingTestSupport;
using Kind = RecordingState::Kind;
using Type = CaptureStreamOutput::Type;

namespace {

class RecordingEngineTest : public ::testing::Test {
protected:
    // A small 64×48 size keeps frames cheap. The output path lies inside the TemporaryHome, so the
    // file-existence checks only see this test's files.
    void SetUp() override
    {
        configuration.width = 64;
        configuration.height = 48;
        path = home.file(QStringLiteral("Screen Recording.mp4"));
    }

    // includeAudio asks for the stream's audio output and an AAC writer input; microphone also
    // opens microphone capture. The call blocks on the start task until it has finished.
    void start(bool includeAudio = false, bool microphone = false)
    {
        AwaitTask::result(engine.start(ContentFilter {}, configuration, includeAudio, microphone, path));
    }
    void stop() { AwaitTask::result(engine.stop()); }
    void cancel() { AwaitTask::result(engine.cancel()); }
    // Each start makes a new stream and writer, so after a restart these helpers refer to the
    // newest recording's.
    FakeCaptureStream& stream() { return *streams.lastStream(); }
    std::shared_ptr<FakeAssetWriter> writer() { return writers.lastWriter(); }
    // An empty sync on the writer queue returns only after the work queued before it, so appends
    // from earlier deliveries are visible afterwards.
    void drain()
    {
        engine.writerQueue().sync([] {});
    }
    // Both helpers read the audio input's appended items in append order; a tag is the second
    // argument given to audio(). They need an audio input to exist.
    QList<MediaTime> audioTimes()
    {
        QList<MediaTime> times;
        for (const auto& appended : writer()->audioInput()->appended())
            times.append(appended.presentationTime);
        return times;
    }
    QList<int> audioTags()
    {
        QList<int> tags;
        for (const auto& appended : writer()->audioInput()->appended())
            tags.append(appended.tag);
        return tags;
    }

    TemporaryHome home;
    FakeCaptureStreamFactory streams;
    FakeAssetWriterFactory writers;
    FakeMicrophoneSource microphone;
    // Declared after the three sources it is built on, so they are constructed before it and
    // destroyed after it.
    RecordingEngine engine { streams, writers, microphone };
    StreamConfiguration configuration;
    QString path;
};

// With audio off, the stream has only a screen output and the writer has no audio input. The video
// input uses the configured size and real-time mode.
TEST_F(RecordingEngineTest, StartRecordsWithOneVideoTrackAndNoAudioOutputWhenAudioIsOff)
{
    start();
    EXPECT_EQ(engine.state(), RecordingState::recording());
    EXPECT_EQ(stream().outputTypes(), QList<Type> { Type::screen });
    EXPECT_TRUE(stream().isCapturing());
    EXPECT_EQ(writer()->videoInput()->size, QSize(64, 48));
    EXPECT_TRUE(writer()->videoInput()->expectsMediaDataInRealTime());
    EXPECT_EQ(writer()->audioInput(), nullptr);
}

// The AAC input is stereo, 48 kHz, 128 kbit/s.
TEST_F(RecordingEngineTest, AudioWantedAddsTheAacInputAndTheStreamsAudioOutput)
{
    start(true);
    EXPECT_EQ(stream().outputTypes(), (QList<Type> { Type::screen, Type::audio }));
    ASSERT_NE(writer()->audioInput(), nullptr);
    EXPECT_EQ(writer()->audioSettings.channelCount, 2);
    EXPECT_EQ(writer()->audioSettings.sampleRate, 48000);
    EXPECT_EQ(writer()->audioSettings.bitRate, 128000);
}

// Width 1 becomes 2 and height 2 stays 2, giving the writer 2×2, while the stream keeps the
// configured 1×2.
TEST_F(RecordingEngineTest, SidesOfTwoOrLessBecomeTwo)
{
    configuration.width = 1;
    configuration.height = 2;
    start();
    EXPECT_EQ(writer()->videoInput()->size, QSize(2, 2));
    EXPECT_EQ(stream().configuration.width, 1); // the stream gets the configuration unchanged
}

TEST_F(RecordingEngineTest, BothTracksShareTheFirstFramesZeroSoLateAudioKeepsItsPlace)
{
    start(true);
    // Audio first: it opens the file, but zero is the first frame's time on both tracks.
    // Sound wholly before it is left out; a buffer across it goes to the writer, which
    // trims the part before zero.
    stream().deliver(audio(9.5, 1), Type::audio);
    // The first frame arrives 0.005 s after this buffer starts, which is 240 samples at 48 kHz, so
    // it is appended at −240/48000.
    stream().deliver(audio(9.995, 2), Type::audio);
    stream().deliver(frame(10.0), Type::screen);
    stream().deliver(frame(10.5), Type::screen);
    drain();
    // The session starts at time 0/1, the first frame's zero, even though audio opened the file.
    EXPECT_EQ(writer()->calls().mid(0, 2), (QStringList { "startWriting", "startSession 0/1" }));
    const auto video = writer()->videoInput()->appended();
    ASSERT_EQ(video.size(), 2);
    EXPECT_EQ(video[0].presentationTime, MediaTime::zero());
    // 10.5 − 10.0 = 0.5 s, which is 1/2.
    EXPECT_EQ(video[1].presentationTime, MediaTime(1, 2));
    // The sound server's first buffer came 0.95 s after the first frame: it is placed there,
    // not at zero, so what follows stays in step with the picture.
    stream().deliver(audio(10.95, 3), Type::audio);
    stop();
    // Tag 1 ended before zero and was dropped. Tags 2 and 3 were still below the flush threshold
    // and reached the writer only at stop.
    EXPECT_EQ(audioTags(), (QList<int> { 2, 3 }));
    EXPECT_EQ(audioTimes(), (QList<MediaTime> { MediaTime(-240, 48000), MediaTime(95, 100) }));
    // The count is published on the GUI thread after the writer queue appends.
    EXPECT_TRUE(waitFor([&] { return engine.frameCount() == 2; }, engineTimeoutMs)) << engine.frameCount();
}

// The frame count is published asynchronously, so it is polled rather than read once.
TEST_F(RecordingEngineTest, AudioWithoutAnyFrameTakesItsOwnFirstSampleAsZero)
{
    start(true);
    // A window that shows no frame at all for seconds: the audio is not held forever.
    for (int i = 0; i < RecordingEngine::maxAudioBeforeFirstFrame; ++i)
        stream().deliver(audio(5.0 + i * 0.01, i), Type::audio);
    // Reaching maxAudioBeforeFirstFrame held items fixes zero at the first sample and releases all
    // of them without waiting for stop or a frame.
    drain();
    ASSERT_EQ(writer()->audioInput()->appended().size(), RecordingEngine::maxAudioBeforeFirstFrame);
    EXPECT_EQ(audioTimes().first(), MediaTime::zero());
    // Zero is now the audio at 5.0 s, so this frame lands at 9.0 − 5.0 = 4 s.
    stream().deliver(frame(9.0), Type::screen);
    stop();
    ASSERT_EQ(writer()->videoInput()->appended().size(), 1);
    EXPECT_EQ(writer()->videoInput()->appended()[0].presentationTime, MediaTime(4, 1));
}

TEST_F(RecordingEngineTest, IncompleteOrUnlabelledFramesAreNotWritten)
{
    start();
    // The second argument of frame() sets the status; idle is not the complete status, so the
    // frame is dropped.
    stream().deliver(frame(1.0, int(SampleBuffer::FrameStatus::idle)), Type::screen);
    // No status at all: the sample has no attachments, so isCompleteFrame rejects it.
    stream().deliver(frame(1.1, std::nullopt), Type::screen);
    SampleBuffer noImage = frame(1.2);
    noImage.image = QImage();
    stream().deliver(noImage, Type::screen);
    drain();
    EXPECT_TRUE(writer()->videoInput()->appended().isEmpty());
    // A rejected frame does not even start writing, so no file is opened.
    EXPECT_TRUE(writer()->calls().isEmpty()); // nothing opened the file either
}

TEST_F(RecordingEngineTest, The24thPendingAudioItemFlushesInPresentationOrder)
{
    start(true);
    stream().deliver(frame(1.0), Type::screen);
    // 23 items wait, arriving out of order, two of them at the same time.
    for (int i = 0; i < 23; ++i) {
        // 7 and 23 have no common factor, so i·7 mod 23 visits each slot once; for example i = 1
        // gives 7 and i = 4 gives 28 mod 23 = 5.
        const int slot = (i * 7) % 23; // a permutation of 0..22
        stream().deliver(audio(1.0 + slot * 0.01, slot), Type::audio);
    }
    // This is the 24th pending item, which triggers the flush of all 24 at once.
    stream().deliver(audio(1.05, 100), Type::audio); // same time as slot 5, arrives later
    drain();
    ASSERT_EQ(writer()->audioInput()->appended().size(), 24);
    QList<int> expected;
    for (int slot = 0; slot < 23; ++slot) {
        expected.append(slot);
        // Equal times keep arrival order, so tag 100 follows slot 5.
        if (slot == 5)
            expected.append(100);
    }
    EXPECT_EQ(audioTags(), expected);
    EXPECT_EQ(audioTimes().first(), MediaTime::zero());
    // Slot 0 is at the first frame's 1.0 s, which is zero; slot 1 at 1.01 s becomes 1/100.
    EXPECT_EQ(audioTimes()[1], MediaTime(1, 100));
}

// One fewer than the flush size: nothing is appended until stop, which flushes the 23 items and
// then finishes both inputs.
TEST_F(RecordingEngineTest, TwentyThreeItemsWaitForTheNextArrivalOrStop)
{
    start(true);
    stream().deliver(frame(0.0), Type::screen);
    for (int i = 0; i < 23; ++i)
        stream().deliver(audio(i * 0.01, i), Type::audio);
    drain();
    EXPECT_TRUE(writer()->audioInput()->appended().isEmpty());
    stop();
    EXPECT_EQ(writer()->audioInput()->appended().size(), 23);
    EXPECT_TRUE(writer()->audioInput()->isFinished());
    EXPECT_TRUE(writer()->videoInput()->isFinished());
}

TEST_F(RecordingEngineTest, AnInputThatTurnsBusyMidFlushDropsTheRestOfThatFlush)
{
    start(true);
    stream().deliver(frame(0.0), Type::screen);
    // The audio input accepts five appends and then reports busy, so the remaining 19 items of
    // this flush are discarded, not kept for later.
    writer()->audioInput()->readyForAppends = 5;
    for (int i = 0; i < 24; ++i)
        stream().deliver(audio(i * 0.01, i), Type::audio);
    drain();
    EXPECT_EQ(audioTags(), (QList<int> { 0, 1, 2, 3, 4 }));
    // The dropped items are gone: the next flush holds only new arrivals.
    writer()->audioInput()->readyForAppends = -1;
    // With the limit lifted, the whole next flush of 24 is written.
    for (int i = 0; i < 24; ++i)
        stream().deliver(audio(1.0 + i * 0.01, 50 + i), Type::audio);
    drain();
    const QList<int> tags = audioTags();
    // 5 earlier plus 24 new gives 29; the new tags 50 to 73 begin at index 5.
    ASSERT_EQ(tags.size(), 29);
    EXPECT_EQ(tags[5], 50);
    EXPECT_EQ(tags.last(), 73);
}

TEST_F(RecordingEngineTest, AVideoFrameWhileTheInputIsBusyIsSkippedAndNotCounted)
{
    start();
    stream().deliver(frame(1.0), Type::screen);
    drain();
    // While the input is not ready, the frame at 1.1 s is skipped and not counted.
    writer()->videoInput()->ready = false;
    stream().deliver(frame(1.1), Type::screen);
    drain();
    writer()->videoInput()->ready = true;
    stream().deliver(frame(1.2), Type::screen);
    stop();
    const auto video = writer()->videoInput()->appended();
    ASSERT_EQ(video.size(), 2);
    // 1.2 − 1.0 = 0.2 s, expressed at a 600 timescale.
    EXPECT_EQ(video[1].presentationTime, MediaTime::fromSeconds(0.2, 600));
    // Every count was posted to the GUI thread before the stop's writer step ended.
    QCoreApplication::processEvents();
    EXPECT_EQ(engine.frameCount(), 2);
}

TEST_F(RecordingEngineTest, StopFinishesTheFileAndASecondStopDoesNothing)
{
    start();
    stream().deliver(frame(1.0), Type::screen);
    // The writer queue is held, so the first stop is still finishing when the second comes.
    std::promise<void> release;
    // The queued block waits on the promise, so the stop's writer work queued behind it cannot run
    // until release.set_value() below.
    engine.writerQueue().async([held = release.get_future().share()] { held.wait(); });
    int done = 0;
    QCoro::Task<void> first = engine.stop().then([&] { ++done; });
    // The state turns finishing as soon as stop is called, before the writer work runs.
    EXPECT_EQ(engine.state(), RecordingState::finishing());
    // A stop during finishing resolves together with the first one, without a second finishWriting
    // or a second stream stop.
    QCoro::Task<void> second = engine.stop().then([&] { ++done; });
    release.set_value();
    ASSERT_TRUE(waitFor([&] { return done == 2; }, engineTimeoutMs));
    EXPECT_EQ(engine.state(), RecordingState::finished(path));
    EXPECT_EQ(writer()->calls().count("finishWriting"), 1);
    EXPECT_EQ(stream().stopCount(), 1);
    // Kept until the next start; the count comes through the GUI thread's queue.
    EXPECT_TRUE(waitFor([&] { return engine.frameCount() == 1; }, engineTimeoutMs));
}

TEST_F(RecordingEngineTest, StopBeforeAnySampleFailsWithoutAFile)
{
    start();
    // No sample ever opened the file, so the engine fails, leaves no file and never calls
    // finishWriting.
    stop();
    EXPECT_EQ(engine.state(),
        RecordingState::failed(QStringLiteral("Could not write the file (no frames may have been recorded)")));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(writer()->calls().contains("finishWriting"));
}

TEST(RecordingEngineWriterFailureTest, AWriterThatFailsEndsTheRecordingFailedWithItsReason)
{
    using Failure = FakeAssetWriter::Failure;
    const QString reason = FakeAssetWriter::failureDescription;
    // The message names the file by its name alone.
    const QString kept = reason + QStringLiteral(". What was recorded before the error is kept in “Failing.mp4”.");
    const QString nothingKept = reason + QStringLiteral(". Nothing that was recorded could be kept.");
    struct Case {
        const char* name;
        Failure failure;
        int appendsBeforeFailure;
        bool userStops; // otherwise the engine ends the recording itself
        QString message;
        bool fileKept;
        qint64 framesCounted;
    };
    const Case cases[] = {
        { "start", Failure::start, 0, false, nothingKept, false, 0 },
        { "append", Failure::append, 2, false, kept, true, 2 },
        { "append throws", Failure::appendThrows, 1, false, kept, true, 1 },
        { "finish", Failure::finish, 0, true, kept, true, 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryHome home;
        FakeCaptureStreamFactory streams;
        FakeAssetWriterFactory writers;
        writers.failure = c.failure;
        writers.appendsBeforeFailure = c.appendsBeforeFailure;
        FakeMicrophoneSource microphone;
        RecordingEngine engine { streams, writers, microphone };
        StreamConfiguration configuration;
        configuration.width = 64;
        configuration.height = 48;
        const QString path = home.file(QStringLiteral("Failing.mp4"));
        AwaitTask::result(engine.start(ContentFilter {}, configuration, true, false, path));
        // Four frames, at 1.0, 1.1, 1.2 and 1.3 s.
        for (int i = 0; i < 4; ++i)
            streams.lastStream()->deliver(frame(1.0 + i * 0.1), Type::screen);
        if (c.userStops) {
            // Syncing first lets all four frames be appended before the stop, so the
            // finish-failure row counts 4.
            engine.writerQueue().sync([] {});
            AwaitTask::result(engine.stop());
        }
        // In rows where the engine ends the recording itself, the failure reaches the state
        // asynchronously, so it is polled.
        ASSERT_TRUE(waitFor([&] { return engine.state().kind == Kind::failed; }, engineTimeoutMs))
            << int(engine.state().kind);
        EXPECT_EQ(engine.state().message, c.message);
        EXPECT_EQ(QFile::exists(path), c.fileKept);
        // The stream is stopped exactly once whichever step failed.
        EXPECT_EQ(streams.lastStream()->stopCount(), 1);
        EXPECT_TRUE(waitFor([&] { return engine.frameCount() == c.framesCounted; }, engineTimeoutMs))
            << engine.frameCount();
        // Nothing is left running: a new recording starts from the failed one.
        writers.failure = Failure::none;
        // The restart proves the failed recording released the stream, writer and queue; the
        // cancel that follows ends it before these locals go out of scope.
        AwaitTask::result(engine.start(ContentFilter {}, configuration, false, false, path));
        EXPECT_EQ(engine.state(), RecordingState::recording());
        AwaitTask::result(engine.cancel());
    }
}

TEST_F(RecordingEngineTest, FinishingForExitClosesARecordingAsStopDoes)
{
    // A logout during a recording: the file is finished, not cut off.
    start();
    stream().deliver(frame(1.0), Type::screen);
    AwaitTask::result(engine.finishForExit());
    EXPECT_EQ(engine.state(), RecordingState::finished(path));
    EXPECT_TRUE(writer()->calls().contains("finishWriting"));
    // Nothing under way: nothing to do.
    AwaitTask::result(engine.finishForExit());
    // A second call while finished leaves the state and path as they were.
    EXPECT_EQ(engine.state(), RecordingState::finished(path));
}

TEST(RecordingEngineEndingTest, AnEndingThatComesWhileACancelDiscardsLeavesTheRecordingToTheCancel)
{
    // The cancel's discard is held on the writer queue while the second ending arrives; the
    // recording still reads "recording" then, as the panel shows it.
    enum class Second { stop, finishForExit, writerFailure };
    struct Case {
        const char* name;
        Second second;
    };
    const Case cases[] = {
        { "Stop", Second::stop },
        { "finish for exit", Second::finishForExit },
        { "writer failure", Second::writerFailure },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryHome home;
        FakeCaptureStreamFactory streams;
        FakeAssetWriterFactory writers;
        // In the writer-failure row, the second frame's append fails, and the failure is queued to
        // the GUI thread.
        if (c.second == Second::writerFailure) {
            writers.failure = FakeAssetWriter::Failure::append;
            writers.appendsBeforeFailure = 1;
        }
        FakeMicrophoneSource microphone;
        RecordingEngine engine { streams, writers, microphone };
        StreamConfiguration configuration;
        configuration.width = 64;
        configuration.height = 48;
        const QString path = home.file(QStringLiteral("Cancelled.mp4"));
        AwaitTask::result(engine.start(ContentFilter {}, configuration, false, false, path));
        streams.lastStream()->deliver(frame(1.0), Type::screen);
        streams.lastStream()->deliver(frame(1.1), Type::screen); // refused by the failing writer
        // The failure, if any, is now on its way to the GUI thread.
        engine.writerQueue().sync([] {});
        // The first frame's append opened the file, so the cancel has something to discard.
        ASSERT_TRUE(QFile::exists(path));

        std::promise<void> release;
        // Holding the writer queue keeps the cancel's discard from running until
        // release.set_value().
        engine.writerQueue().async([held = release.get_future().share()] { held.wait(); });
        QList<RecordingState> states;
        // Connected only now, so only state changes from the cancel onward are recorded.
        QObject::connect(&engine, &RecordingEngine::stateChanged, [&](const RecordingState& s) { states.append(s); });
        bool cancelled = false;
        QCoro::Task<void> cancelling = engine.cancel().then([&] { cancelled = true; });
        // The state stays recording while the discard is held.
        ASSERT_EQ(engine.state(), RecordingState::recording());
        bool secondDone = false;
        std::optional<RecordingState> stateAfterSecond;
        QCoro::Task<void> second;
        switch (c.second) {
        case Second::stop:
            second = engine.stop().then([&] { secondDone = true; });
            break;
        case Second::finishForExit:
            // The program ends only once the cancel has done its work.
            second = engine.finishForExit().then([&] {
                secondDone = true;
                stateAfterSecond = engine.state();
            });
            break;
        case Second::writerFailure:
            // Delivers the pending writer failure while the cancel is still held; it must not turn
            // the state to failed.
            QCoreApplication::processEvents();
            secondDone = true;
            break;
        }
        release.set_value();
        ASSERT_TRUE(waitFor([&] { return cancelled && secondDone; }, engineTimeoutMs));
        if (c.second == Second::finishForExit) {
            EXPECT_EQ(stateAfterSecond, RecordingState::idle());
        }
        // Nothing else arrives late either.
        EXPECT_FALSE(waitFor([&] { return states.size() > 1; }, 300));
        // idle from the cancel is the only change: no finished or failed state follows.
        EXPECT_EQ(states, QList<RecordingState> { RecordingState::idle() });
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_FALSE(writers.lastWriter()->calls().contains("finishWriting"));
        // The file is gone, was never finished, and the stream was stopped once.
        EXPECT_EQ(streams.lastStream()->stopCount(), 1);
    }
}

TEST_F(RecordingEngineTest, FinishingForExitDuringAStartWaitsForItThenFinishesTheFile)
{
    // A logout while the stream is still starting: the recording it was starting is kept.
    QObject::connect(&engine, &RecordingEngine::stateChanged, [&](const RecordingState& s) {
        // A frame is delivered as soon as recording begins, so finishing has a sample and does not
        // fail for lack of frames.
        if (s == RecordingState::recording())
            stream().deliver(frame(1.0), Type::screen);
    });
    bool started = false;
    QCoro::Task<void> starting
        = engine.start(ContentFilter {}, configuration, false, false, path).then([&] { started = true; });
    // The start task has suspended before the state changed, so it is still under way.
    ASSERT_EQ(engine.state(), RecordingState::idle());
    // finishForExit waits for the pending start and then finishes the file, so the state is
    // already finished when it returns.
    AwaitTask::result(engine.finishForExit());
    const RecordingState afterExit = engine.state();
    ASSERT_TRUE(waitFor([&] { return started; }, engineTimeoutMs));
    EXPECT_EQ(afterExit, RecordingState::finished(path));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(writer()->calls().contains("finishWriting"));
    EXPECT_FALSE(stream().isCapturing());
}

TEST_F(RecordingEngineTest, AnEndedRecordingsLateMicrophoneLeavesTheNextRecordingsMicrophoneAlone)
{
    // The first recording's microphone is still opening when that recording ends and the
    // next one starts its own.
    std::promise<void> open;
    // Every microphone start blocks on the shared future until open.set_value(), so the first
    // recording's open is still pending when that recording stops.
    microphone.beforeStart = [opened = open.get_future().share()] { opened.wait(); };
    start(false, true);
    stream().deliver(frame(1.0), Type::screen);
    stop();
    ASSERT_EQ(engine.state(), RecordingState::finished(path));
    start(false, true);
    // Releases both held opens; the first recording's open now completes after that recording has
    // ended.
    open.set_value();
    ASSERT_TRUE(waitFor([&] { return microphone.startCount() == 2 && microphone.isRunning(); }, engineTimeoutMs));
    // For a full second the microphone must stay running for the second recording.
    EXPECT_FALSE(waitFor([&] { return !microphone.isRunning(); }, 1000))
        << "the first recording's microphone check stopped the second one's";
    EXPECT_EQ(engine.state(), RecordingState::recording());
    stop();
    EXPECT_FALSE(microphone.isRunning());
}

TEST_F(RecordingEngineTest, StopOutsideRecordingChangesNothing)
{
    stop();
    EXPECT_EQ(engine.state(), RecordingState::idle());
    // Stopping while idle never reaches the stream factory.
    EXPECT_EQ(streams.streamsMade(), 0);
}

TEST_F(RecordingEngineTest, CancelDiscardsTheFileAndEmptiesPendingAudioForTheNextRecording)
{
    start(true);
    stream().deliver(frame(1.0), Type::screen);
    // A single item is below the flush size, so it is still held when the cancel comes.
    stream().deliver(audio(1.0, 7), Type::audio); // waits in the reorder buffer
    drain();
    ASSERT_TRUE(QFile::exists(path));
    cancel();
    EXPECT_EQ(engine.state(), RecordingState::idle());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(writer()->calls().contains("cancelWriting"));
    EXPECT_FALSE(stream().isCapturing());

    start(true);
    // The frame count is reset by the new start.
    EXPECT_EQ(engine.frameCount(), 0);
    // Audio and frame at the same 5.0 s both land at zero; only tag 8 is written, so tag 7 did not
    // survive the cancel.
    stream().deliver(audio(5.0, 8), Type::audio);
    stream().deliver(frame(5.0), Type::screen);
    stop();
    EXPECT_EQ(audioTags(), QList<int> { 8 });
    EXPECT_EQ(engine.state(), RecordingState::finished(path));
}

TEST_F(RecordingEngineTest, ANewRecordingStartsAfterAFinishedOrFailedOne)
{
    start();
    // Failed and finished recordings both leave the engine ready for another start; three starts
    // make three streams.
    stop(); // failed: no samples
    start();
    EXPECT_EQ(engine.state(), RecordingState::recording());
    stream().deliver(frame(2.0), Type::screen);
    stop();
    start();
    EXPECT_EQ(engine.state(), RecordingState::recording());
    EXPECT_EQ(streams.streamsMade(), 3);
}

TEST_F(RecordingEngineTest, AStartWhileRecordingOrStartingIsRefusedWithoutASecondStream)
{
    bool firstDone = false;
    QCoro::Task<void> first
        = engine.start(ContentFilter {}, configuration, false, false, path).then([&] { firstDone = true; });
    // Issued while the first start is still pending, and refused with a cancelled outcome instead
    // of an error.
    EXPECT_TRUE(outcomeOf(engine.start(ContentFilter {}, configuration, false, false, path)).cancelled);
    ASSERT_TRUE(waitFor([&] { return firstDone; }, engineTimeoutMs));
    // Refused again once recording; neither refusal made a stream or a writer.
    EXPECT_TRUE(outcomeOf(engine.start(ContentFilter {}, configuration, false, false, path)).cancelled);
    EXPECT_EQ(streams.streamsMade(), 1);
    EXPECT_EQ(writers.writersMade(), 1);
    EXPECT_EQ(engine.state(), RecordingState::recording());
}

TEST_F(RecordingEngineTest, StartFailuresLeaveTheStateAndRemoveAnExistingFile)
{
    struct Case {
        const char* name;
        std::function<void(FakeAssetWriterFactory&, FakeCaptureStreamFactory&)> arrange;
        QString expected;
    };
    const QList<Case> cases {
        { "writer", [](auto& w, auto&) { w.makeError = AppError("disk gone"); }, "disk gone" },
        { "video track", [](auto& w, auto&) { w.refusesVideo = true; }, "Could not add the video track" },
        { "stream", [](auto&, auto& s) { s.makeError = AppError("no display"); }, "no display" },
        { "capture", [](auto&, auto& s) { s.startError = AppError("window gone"); }, "window gone" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's factories are shared by every row, so all four failure settings are
        // cleared before each row sets its own.
        writers.makeError.reset();
        writers.refusesVideo = false;
        streams.makeError.reset();
        streams.startError.reset();
        c.arrange(writers, streams);
        // A file already at the path shows that a failed start removes it rather than leaving it.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old recording");
        old.close();
        // Every row throws, reports its own description and leaves the engine idle.
        const Outcome outcome = outcomeOf(engine.start(ContentFilter {}, configuration, false, false, path));
        EXPECT_TRUE(outcome.threw);
        EXPECT_EQ(outcome.description, c.expected);
        EXPECT_EQ(engine.state(), RecordingState::idle());
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST_F(RecordingEngineTest, TheVideoTrackErrorHasTheEngineDomainAndCodeOne)
{
    // The writer refuses the video track, so start throws the engine's own error.
    writers.refusesVideo = true;
    const Outcome outcome = outcomeOf(engine.start(ContentFilter {}, configuration, false, false, path));
    EXPECT_EQ(outcome.domain, "RecordingEngine");
    EXPECT_EQ(outcome.code, 1);
}

TEST_F(RecordingEngineTest, ARefusedAudioInputRecordsWithoutAudio)
{
    writers.refusesAudio = true;
    start(true);
    stream().deliver(frame(1.0), Type::screen);
    for (int i = 0; i < 30; ++i)
        stream().deliver(audio(1.0 + i * 0.01), Type::audio);
    // Audio more than fills one flush, yet with no audio input the recording still finishes with
    // video only.
    stop();
    EXPECT_EQ(writer()->audioInput(), nullptr);
    EXPECT_EQ(engine.state(), RecordingState::finished(path));
}

TEST_F(RecordingEngineTest, MicrophoneSamplesShareTheAudioTrackInTimeOrder)
{
    start(true, true);
    // The microphone opens asynchronously after start returns, so the test waits for it before
    // delivering.
    ASSERT_TRUE(waitFor([&] { return microphone.isRunning(); }, engineTimeoutMs));
    stream().deliver(frame(3.0), Type::screen);
    // Each source's buffer reaches the writer queue before the next one is delivered, so the
    // arrival order is known: equal times keep it.
    const auto fromMicrophone = [&](const SampleBuffer& sample) {
        microphone.deliver(sample);
        engine.micCapture().queue().sync([] {});
    };
    fromMicrophone(audio(3.00, 1));
    stream().deliver(audio(2.995, 2), Type::audio);
    fromMicrophone(audio(3.01, 3));
    stream().deliver(audio(3.00, 4), Type::audio);
    stop();
    EXPECT_FALSE(microphone.isRunning());
    // Times 3.00 (1), 2.995 (2), 3.01 (3), 3.00 (4) sort to 2, 1, 4, 3; the equal 3.00 items keep
    // arrival order.
    EXPECT_EQ(audioTags(), (QList<int> { 2, 1, 4, 3 }));
    // Tag 2 lies 0.005 s before the 3.0 s frame: −240 samples at 48 kHz.
    EXPECT_EQ(audioTimes().first(), MediaTime(-240, 48000));
}

TEST_F(RecordingEngineTest, AMicrophoneThatFailsToStartFailsTheRecordingAndClosesEverything)
{
    // Without a device the microphone start fails after the recording has begun, so the failure
    // arrives later, as a state change.
    microphone.hasDevice = false;
    start(true, true);
    ASSERT_TRUE(waitFor([&] { return engine.state().kind == Kind::failed; }, engineTimeoutMs));
    EXPECT_EQ(engine.state(),
        RecordingState::failed(
            QStringLiteral("Could not start the microphone: No microphone was found on this computer")));
    ASSERT_TRUE(waitFor([&] { return !stream().isCapturing(); }, engineTimeoutMs));
    // Awaiting the cancel lets the closing already under way complete before the file check.
    AwaitTask::result(engine.cancel()); // waits for the closing under way
    EXPECT_FALSE(QFile::exists(path));
    // The device check refused before the source's start was ever called.
    EXPECT_EQ(microphone.startCount(), 0); // the session was never touched
    // The engine is free for the next recording.
    microphone.hasDevice = true;
    // The same engine records again once a device exists.
    start(true, true);
    EXPECT_EQ(engine.state(), RecordingState::recording());
}

TEST_F(RecordingEngineTest, TheMicrophonesOwnErrorPassesThroughIntoTheMessage)
{
    microphone.startError = AppError("Connection refused");
    start(false, true);
    ASSERT_TRUE(waitFor([&] { return engine.state().kind == Kind::failed; }, engineTimeoutMs));
    EXPECT_EQ(engine.state().message, "Could not start the microphone: Connection refused");
}

TEST_F(RecordingEngineTest, AStreamStoppedByTheSystemFinishesWhatWasRecorded)
{
    start();
    stream().deliver(frame(1.0), Type::screen);
    drain();
    stream().stopBySystem(AppError("The window was closed"));
    ASSERT_TRUE(waitFor([&] { return engine.state().kind == Kind::finished; }, engineTimeoutMs));
    EXPECT_EQ(engine.state().fileURL, path);
}

TEST_F(RecordingEngineTest, AStreamStoppedByTheSystemBeforeAnyFrameFailsWithItsReason)
{
    start();
    stream().stopBySystem(AppError("The window was closed"));
    ASSERT_TRUE(waitFor([&] { return engine.state().kind == Kind::failed; }, engineTimeoutMs));
    // With no frame written there is nothing to keep, so the system's reason is prefixed and
    // reported as a failure.
    EXPECT_EQ(engine.state().message, "Recording stopped unexpectedly: The window was closed");
}

TEST_F(RecordingEngineTest, PublishedValuesChangeOnlyOnTheGuiThread)
{
    QList<QThread*> threads;
    const auto note = [&] { threads.append(QThread::currentThread()); };
    QObject::connect(&engine, &RecordingEngine::stateChanged, note);
    QObject::connect(&engine, &RecordingEngine::frameCountChanged, note);
    QObject::connect(&engine, &RecordingEngine::elapsedChanged, note);
    start(true);
    // Frames come from a plain std::thread, so publishing the count must pass through the GUI
    // thread.
    std::thread deliverer([&] {
        for (int i = 0; i < 5; ++i)
            stream().deliver(frame(1.0 + i * 0.1), Type::screen);
    });
    deliverer.join();
    ASSERT_TRUE(waitFor([&] { return engine.frameCount() == 5; }, engineTimeoutMs));
    stop();
    ASSERT_FALSE(threads.isEmpty());
    // Every notification from start to stop ran on the application's main thread.
    for (QThread* thread : threads)
        EXPECT_EQ(thread, QCoreApplication::instance()->thread());
}

TEST_F(RecordingEngineTest, ElapsedTimeTicksWhileRecordingAndStopsAfterwards)
{
    QElapsedTimer sinceBeforeStart;
    sinceBeforeStart.start();
    start();
    // Elapsed time grows while recording, and stays within the wall time the test measured from
    // before the start.
    ASSERT_TRUE(waitFor([&] { return engine.elapsed() >= 0.5; }, engineTimeoutMs));
    // Time since the start, never more than the test itself saw pass.
    EXPECT_LE(engine.elapsed(), double(sinceBeforeStart.nsecsElapsed()) / 1e9);
    stream().deliver(frame(1.0), Type::screen);
    stop();
    const double last = engine.elapsed();
    // For 1.2 s after stop, elapsed must not change.
    EXPECT_FALSE(waitFor([&] { return engine.elapsed() != last; }, 1200));
}

} // namespace
