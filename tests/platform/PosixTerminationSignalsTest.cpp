/*
 * Raises each watched signal inside this process and checks that PosixTerminationSignals turns
 * each one into a received emission on the GUI thread, in the order raised, instead of letting the
 * default action end the test run.
 */
#include "support/WaitFor.h"

#include "platform/linux/PosixTerminationSignals.h"

#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(PosixTerminationSignalsTest, EachSignalReachesTheGuiThreadInsteadOfEndingTheProcess)
{
    PosixTerminationSignals watcher;
    QList<int> received;
    QList<bool> onGuiThread;
    QObject::connect(&watcher, &TerminationSignals::received, [&](int signalNumber) {
        received.append(signalNumber);
        onGuiThread.append(QThread::currentThread() == qApp->thread());
    });
    for (int signalNumber : PosixTerminationSignals::watchedSignals)
        ASSERT_EQ(::raise(signalNumber), 0);
    ASSERT_TRUE(waitFor([&] { return received.size() == 3; }, 5000)) << received.size();
    EXPECT_EQ(received, (QList<int> { SIGTERM, SIGINT, SIGHUP }));
    EXPECT_EQ(onGuiThread, (QList<bool> { true, true, true }));
}

} // namespace
