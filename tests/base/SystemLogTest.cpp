/*
 * Checks where SystemLog output goes. Without the variable named by stderrVariable, line reaches
 * stderr and trace does not; with it set, trace does too. While a LogCapture exists, that sink
 * takes both and the terminal gets neither. StderrCapture points file descriptor 2 at a temporary
 * file and back again, so what the process wrote can be read as text.
 */
#include "base/SystemLog.h"

#include "support/LogCapture.h"

#include <QFile>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

// What the process writes to stderr while it lives.
class StderrCapture {
public:
    StderrCapture()
    {
        EXPECT_TRUE(m_file.open());
        // Flushes stdio's buffer first, so output written before the capture does not land in the
        // file.
        std::fflush(stderr);
        // Keeps a duplicate of the real stderr so that restore can put it back.
        m_saved = dup(STDERR_FILENO);
        dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }

    QString text()
    {
        // Restoring flushes stderr, so everything written is in the file before it is read; it
        // also ends the capture.
        restore();
        QFile read(m_file.fileName());
        EXPECT_TRUE(read.open(QIODevice::ReadOnly));
        return QString::fromUtf8(read.readAll());
    }

private:
    void restore()
    {
        // A second call, from text and then from the destructor, does nothing.
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace

TEST(SystemLog, TheTerminalShowsWarningsButTracesOnlyWhenAskedFor)
{
    // Starts with the variable unset, whatever the environment held.
    qunsetenv(SystemLog::stderrVariable);
    {
        StderrCapture err;
        SystemLog::trace(QStringLiteral("[DBG-a4f2] tool changed to arrow"));
        SystemLog::trace(QStringLiteral("LaunchAtLoginManager: set(true) failed: denied"));
        SystemLog::line(QStringLiteral("Microphone stopped: unplugged"));
        EXPECT_EQ(err.text(), "Microphone stopped: unplugged\n");
    }
    qputenv(SystemLog::stderrVariable, "1");
    {
        StderrCapture err;
        SystemLog::trace(QStringLiteral("[DBG-a4f2] tool changed to arrow"));
        EXPECT_EQ(err.text(), "[DBG-a4f2] tool changed to arrow\n");
    }
    qunsetenv(SystemLog::stderrVariable);
}

TEST(SystemLog, TheTestSinkReadsLinesAndTracesAndTheTerminalNeither)
{
    StderrCapture err;
    {
        LogCapture log;
        SystemLog::trace(QStringLiteral("a trace"));
        SystemLog::line(QStringLiteral("a warning"));
        EXPECT_EQ(log.lines, (QStringList { "a trace", "a warning" }));
    }
    EXPECT_EQ(err.text(), "");
}
