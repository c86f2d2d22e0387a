/*
 * Checks IdleRelease, which calls its callback once its period has passed after restart. A restart
 * from another thread still fires after at least the period; stop cancels a pending release;
 * setPeriod lengthens the next wait. A second instance with a known period serves as the clock for
 * judging early releases.
 */
#include "base/IdleRelease.h"

#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

TEST(IdleRelease, ReleasesThePeriodAfterARestartFromAnotherThread)
{
    int released = 0;
    IdleRelease idle(150ms, [&] { ++released; });
    QElapsedTimer since;
    since.start();
    std::thread([&] { idle.restart(); }).join(); // a capture thread's use
    ASSERT_TRUE(waitFor([&] { return released > 0; }, 5000));
    EXPECT_GE(since.elapsed(), 150);
    EXPECT_EQ(released, 1);
}

TEST(IdleRelease, AStoppedOrRestartedWaitReleasesNothingEarly)
{
    int released = 0;
    bool probed = false;
    IdleRelease idle(30ms, [&] { ++released; });
    // Fires after 200 ms, well past idle's 30 ms, so by then a stopped idle would already have
    // released.
    IdleRelease probe(200ms, [&] { probed = true; });
    idle.restart();
    idle.stop();
    probe.restart();
    ASSERT_TRUE(waitFor([&] { return probed; }, 5000));
    EXPECT_EQ(released, 0) << "stopped";

    idle.setPeriod(300ms);
    idle.restart();
    probed = false;
    probe.restart();
    // probe fires at 200 ms, before idle's new 300 ms period ends.
    ASSERT_TRUE(waitFor([&] { return probed; }, 5000));
    EXPECT_EQ(released, 0) << "a longer period";
    EXPECT_TRUE(waitFor([&] { return released == 1; }, 5000));
}

} // namespace
