/*
 * Turns SIGTERM, SIGINT and SIGHUP into Qt signals on the GUI thread. The constructor opens a
 * non-blocking pipe, watches its read end with a socket notifier and installs handle for each
 * watched signal. handle writes the signal number as one byte, and readPipe, run by the notifier,
 * emits received for each byte. The pipe ends live in a file-level array because the handler is a
 * static function with no object to reach. The destructor puts back the default actions before it
 * closes the pipe.
 */
#include "platform/linux/PosixTerminationSignals.h"

#include "base/SystemLog.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Read end first, write end second; -1 marks an end that is not open.
int pipeEnds[2] = { -1, -1 };

} // namespace

const QList<int> PosixTerminationSignals::watchedSignals = { SIGTERM, SIGINT, SIGHUP };

TerminationSignals& TerminationSignals::system()
{
    static PosixTerminationSignals watcher;
    return watcher;
}

PosixTerminationSignals::PosixTerminationSignals(QObject* parent)
    : TerminationSignals(parent)
{
    if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        // The default actions stay: the process ends as before, only less tidily.
        SystemLog::line(
            QStringLiteral("Cannot watch for termination signals: ") + QString::fromLocal8Bit(strerror(errno)));
        return;
    }
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PosixTerminationSignals::readPipe);
    struct sigaction action { };
    action.sa_handler = &PosixTerminationSignals::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : watchedSignals)
        sigaction(signalNumber, &action, nullptr);
}

PosixTerminationSignals::~PosixTerminationSignals()
{
    struct sigaction action { };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : watchedSignals)
        sigaction(signalNumber, &action, nullptr);
    delete m_notifier;
    for (int& end : pipeEnds) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

void PosixTerminationSignals::handle(int signalNumber)
{
    // write may change errno, and the interrupted code may be in the middle of reading it.
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a request; nothing more is needed.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &number, 1);
    errno = savedErrno;
}

void PosixTerminationSignals::readPipe()
{
    unsigned char numbers[16];
    ssize_t count = 0;
    // The read end is non-blocking, so the loop stops once the pipe is empty instead of blocking
    // the GUI thread.
    while ((count = ::read(pipeEnds[0], numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            Q_EMIT received(int(numbers[i]));
    }
}
