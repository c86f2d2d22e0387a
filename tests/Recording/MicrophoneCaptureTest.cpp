/*
 * Exercises MicrophoneCapture over FakeMicrophoneSource. Start is checked to refuse early when
 * there is no device, and to pass the source's own error through unchanged. Delivered buffers must
 * reach the onSample callback on the capture's own queue, in arrival order and on another thread,
 * and are dropped while no callback is set. Each start returns a token, and a stop with an earlier
 * token must not close a session opened by a later start. Tests wait for queued callbacks by
 * syncing an empty block on capture.queue() before checking.
 */
#include "RecordingTestSupport.h"

#include "Recording/MicrophoneCapture.h"
#include "Recording/RecordingError.h"
#include "platform/fake/FakeMicrophoneSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace RecordingTestSupport;

TEST(MicrophoneCaptureTest, WithoutADeviceStartThrowsAndLeavesTheSessionUntouched)
{
    FakeMicrophoneSource source;
    source.hasDevice = false;
    MicrophoneCapture capture(source);
    try {
        capture.start();
        // Reached only if start returned instead of throwing.
        FAIL();
    } catch (const RecordingError& error) {
        EXPECT_EQ(error.localizedDescription(), "No microphone was found on this computer");
        EXPECT_EQ(error.domain(), "MicrophoneCapture");
        EXPECT_EQ(error.code(), 1);
    }
    // A start count of 0 shows the device check runs before the session is touched at all.
    EXPECT_EQ(source.startCount(), 0);
    EXPECT_FALSE(source.isRunning());
}

TEST(MicrophoneCaptureTest, TheDevicesOwnErrorPassesUnchanged)
{
    FakeMicrophoneSource source;
    source.startError = AppError("Access denied");
    MicrophoneCapture capture(source);
    // The inner catch checks the message and rethrows, so EXPECT_THROW can confirm the error still
    // arrives as an AppError rather than wrapped in a RecordingError.
    EXPECT_THROW(
        {
            try {
                capture.start();
            } catch (const AppError& error) {
                EXPECT_EQ(error.localizedDescription(), "Access denied");
                throw;
            }
        },
        AppError);
}

TEST(MicrophoneCaptureTest, BuffersReachTheCallbackOnTheMicQueueAsDelivered)
{
    FakeMicrophoneSource source;
    MicrophoneCapture capture(source);
    std::mutex mutex;
    QList<MediaTime> times;
    std::thread::id callbackThread;
    capture.setOnSample([&](const SampleBuffer& sample) {
        std::lock_guard lock(mutex);
        times.append(sample.presentationTime);
        callbackThread = std::this_thread::get_id();
    });
    capture.start();
    source.deliver(audio(1.0));
    source.deliver(audio(0.5)); // not reordered or retimed
    // The empty sync waits for every callback queued before it, so both deliveries are recorded
    // before the lock is taken below.
    capture.queue().sync([] {});
    std::lock_guard lock(mutex);
    // audio(seconds) is expected to carry that time at a 48000 timescale; the second buffer keeps
    // its earlier time and its later place in the list.
    EXPECT_EQ(times, (QList<MediaTime> { MediaTime::fromSeconds(1.0, 48000), MediaTime::fromSeconds(0.5, 48000) }));
    // The callback ran on the capture's queue, not on the thread that called deliver.
    EXPECT_NE(callbackThread, std::this_thread::get_id());
    // Compares against the fixed label that MicrophoneCapture gives its queue.
    EXPECT_EQ(capture.queue().label(), "com.norvane.mic");
}

TEST(MicrophoneCaptureTest, WithoutACallbackBuffersAreDroppedSilently)
{
    FakeMicrophoneSource source;
    MicrophoneCapture capture(source);
    capture.start();
    source.deliver(audio(1.0));
    // The first buffer is handled while no callback is set, so only the later delivery is counted.
    capture.queue().sync([] {});
    // Setting one later sees only what comes after.
    std::atomic<int> count { 0 };
    capture.setOnSample([&](const SampleBuffer&) { ++count; });
    source.deliver(audio(2.0));
    capture.queue().sync([] {});
    EXPECT_EQ(count, 1);
}

TEST(MicrophoneCaptureTest, AStopWithAnEarlierStartsTokenLeavesTheSessionALaterStartOpened)
{
    FakeMicrophoneSource source;
    MicrophoneCapture capture(source);
    const quint64 first = capture.start();
    const quint64 second = capture.start(); // the next recording takes the session over
    EXPECT_NE(first, second);
    // A stale token: the session the second start opened keeps running.
    capture.stop(first);
    EXPECT_TRUE(source.isRunning());
    capture.stop(second);
    EXPECT_FALSE(source.isRunning());
    // Without a token, whatever is open is stopped.
    capture.start();
    // A stop with no token closes the current session whichever start opened it.
    capture.stop();
    EXPECT_FALSE(source.isRunning());
}
