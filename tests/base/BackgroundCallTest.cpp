/*
 * Checks that runInBackground runs a callable on another thread and resumes the awaiting coroutine
 * on the thread that awaited. It also checks that the awaiter gets either the callable's value or
 * its own exception, and that BackgroundWork::waitForAll blocks until a started call finishes.
 * AwaitTask::result drives each task to completion from the test thread.
 */
#include "base/BackgroundCall.h"
#include "base/BackgroundWork.h"

#include "support/AwaitTask.h"

#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace {

// Records the worker thread through the out-pointer, then returns the thread it is on after the
// co_await, so the caller can compare both with its own.
QCoro::Task<QThread*> resumingThread(QThread** ranOn)
{
    co_await runInBackground([ranOn] {
        *ranOn = QThread::currentThread();
        return 0;
    });
    co_return QThread::currentThread();
}

} // namespace

TEST(BackgroundCall, RunsOnThePoolAndResumesOnTheAwaitingThread)
{
    QThread* ranOn = nullptr;
    QThread* resumedOn = AwaitTask::result(resumingThread(&ranOn));
    EXPECT_NE(ranOn, nullptr);
    EXPECT_NE(ranOn, QThread::currentThread());
    EXPECT_EQ(resumedOn, QThread::currentThread());
}

TEST(BackgroundCall, PassesOnTheValueOrTheCallsOwnException)
{
    EXPECT_EQ(AwaitTask::result(runInBackground([] { return QStringLiteral("done"); })), QStringLiteral("done"));
    // The awaiter sees the exception's own type, not Qt's wrapper for unknown exceptions.
    EXPECT_THROW(
        AwaitTask::result(runInBackground([]() -> int { throw std::invalid_argument("bad"); })), std::invalid_argument);
    // The same check for a lambda with no return statement, whose result type is void.
    EXPECT_THROW(AwaitTask::result(runInBackground([] { throw std::invalid_argument("bad"); })), std::invalid_argument);
}

TEST(BackgroundWork, WaitsForCallsStillRunning)
{
    std::atomic<bool> finished = false;
    BackgroundWork work;
    QCoro::Task<void> running = work.run([&finished] {
        QThread::msleep(50);
        finished = true;
    });
    // Without this wait, the 50 ms sleep would leave finished still false at the check below.
    work.waitForAll();
    EXPECT_TRUE(finished);
    AwaitTask::result(std::move(running));
}
