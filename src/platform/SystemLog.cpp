/*
 * Sends each log line to a test sink when one is set, otherwise to syslog and stderr; the sink is
 * read and swapped under one mutex.
 */
#include "platform/SystemLog.h"

#include <cstdio>
#include <mutex>
#include <syslog.h>

namespace {

std::mutex& sinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

SystemLog::Sink& sink()
{
    static SystemLog::Sink s;
    return s;
}

void writeToSystem(const QString& text)
{
    static std::once_flag opened;
    std::call_once(opened, [] { openlog("brimlow-desktop", LOG_PID, LOG_USER); });
    const QByteArray bytes = text.toUtf8();
    syslog(LOG_NOTICE, "%s", bytes.constData());
    std::fprintf(stderr, "%s\n", bytes.constData());
}

} // namespace

void SystemLog::line(const QString& text)
{
    // Copied under the lock and called outside it, so a sink may itself log or swap the sink
    // without deadlocking.
    Sink current;
    {
        std::lock_guard lock(sinkMutex());
        current = sink();
    }
    if (current)
        current(text);
    else
        writeToSystem(text);
}

SystemLog::Sink SystemLog::setSinkForTesting(Sink newSink)
{
    std::lock_guard lock(sinkMutex());
    Sink old = std::move(sink());
    sink() = std::move(newSink);
    return old;
}
