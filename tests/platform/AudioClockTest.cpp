#include "platform/linux/AudioClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int rate = 48000;
constexpr qint64 chunk = 480; // 10 ms

MediaTime at(double seconds)
{
    return MediaTime::fromSeconds(seconds, 1000000000);
}

// Places `count` 10 ms buffers whose arrivals (less their length) are given by `arrival(i)`,
// and returns their times in seconds.
template <typename Arrival> std::vector<double> place(AudioClock& clock, int count, Arrival arrival)
{
    std::vector<double> times;
    for (int i = 0; i < count; ++i)
        times.push_back(clock.place(chunk, at(arrival(i))).seconds());
    return times;
}

// Each buffer exactly 10 ms after the one before: nothing lost, nothing overlapping.
void expectContiguous(const std::vector<double>& times, double first)
{
    for (size_t i = 0; i < times.size(); ++i)
        ASSERT_NEAR(times[i], first + double(i) * 0.01, 1e-9) << "buffer " << i;
}

} // namespace

TEST(AudioClockTest, JitteryArrivalsFollowTheSampleCount)
{
    AudioClock clock(rate);
    const auto times = place(clock, 300, [](int i) { return 100.0 + i * 0.01 + (i % 7) * 0.015; });
    expectContiguous(times, 100.0);
}

TEST(AudioClockTest, ABacklogAfterAStallIsPlacedWhereItWasCaptured)
{
    // Measured under load: no buffer for 0.4 s, then the backlog within 50 ms. Taking the
    // first late buffer for a dropout moved the audio 0.4 s on, and then 0.2 s back over itself.
    AudioClock clock(rate);
    const auto times = place(clock, 300, [](int i) {
        const double captured = 100.0 + i * 0.01;
        if (i >= 100 && i < 140)
            return 100.0 + 1.40 + (i - 100) * 0.00125; // read at 101.40 .. 101.45
        return captured;
    });
    expectContiguous(times, 100.0);
}

TEST(AudioClockTest, LostFramesMoveTheCountOnByTheLeastLatenessOnceItPersists)
{
    AudioClock clock(rate);
    // From buffer 100 on, 0.3 s of frames never came: each arrives 0.3 s after its count,
    // a few even later.
    const auto times = place(clock, 400, [](int i) {
        const double captured = 100.0 + i * 0.01;
        return i < 100 ? captured : captured + 0.3 + (i % 5 == 0 ? 0.05 : 0.0);
    });
    // Buffers 100 .. 199 keep their counted times (a second of late arrivals proves the loss).
    expectContiguous({ times.begin(), times.begin() + 200 }, 100.0);
    EXPECT_NEAR(times[200], 102.0 + 0.3, 1e-6);
    expectContiguous({ times.begin() + 200, times.end() }, 102.3);
}

TEST(AudioClockTest, AnEarlierArrivalThanCountedReanchorsAtOnce)
{
    AudioClock clock(rate);
    // The first buffer came 0.5 s late; the next ones show the truth.
    std::vector<double> times = place(clock, 3, [](int i) { return i == 0 ? 100.5 : 100.0 + i * 0.01; });
    EXPECT_DOUBLE_EQ(times[0], 100.5);
    EXPECT_NEAR(times[1], 100.01, 1e-9);
    EXPECT_NEAR(times[2], 100.02, 1e-9);

    // A new recording starts its count afresh; a hole moves it on.
    clock.reset();
    EXPECT_NEAR(clock.place(chunk, at(200.0)).seconds(), 200.0, 1e-9);
    clock.skip(chunk);
    EXPECT_NEAR(clock.place(chunk, at(200.02)).seconds(), 200.02, 1e-9);
}

TEST(AudioClockTest, TheEndIsTheTimeAfterTheLastFrameCountedHolesIncluded)
{
    // A stop waits until the end passes its own moment, so the end must count every frame.
    AudioClock clock(rate);
    EXPECT_FALSE(clock.end().has_value());
    place(clock, 3, [](int i) { return 100.0 + i * 0.01; });
    clock.skip(chunk);
    ASSERT_TRUE(clock.end().has_value());
    EXPECT_NEAR(clock.end()->seconds(), 100.04, 1e-9);
    clock.reset();
    EXPECT_FALSE(clock.end().has_value());
}
