/*
 * Sends each log text either to a test sink set through setSinkForTesting or to syslog. Lines are
 * always copied to stderr, and traces only when the variable is 1.
 */
#include "base/SystemLog.h"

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

void write(const QString& text, int priority, bool toStderr)
{
    static std::once_flag opened;
    std::call_once(opened, [] { openlog("brimlow-desktop", LOG_PID, LOG_USER); });
    const QByteArray bytes = text.toUtf8();
    // The "%s" format keeps any percent sign in the text from being read as a conversion.
    syslog(priority, "%s", bytes.constData());
    if (toStderr)
        std::fprintf(stderr, "%s\n", bytes.constData());
}

bool sinkTook(const QString& text)
{
    SystemLog::Sink current;
    {
        std::lock_guard lock(sinkMutex());
        // The sink is copied under the lock and called after it is released, so a sink that logs
        // or replaces the sink does not block on the non-recursive mutex.
        current = sink();
    }
    if (!current)
        return false;
    current(text);
    return true;
}

} // namespace

void SystemLog::line(const QString& text)
{
    if (!sinkTook(text))
        write(text, LOG_WARNING, true);
}

void SystemLog::trace(const QString& text)
{
    // Read on every line, so a test or a debugger can switch it while the program runs.
    if (!sinkTook(text))
        write(text, LOG_INFO, qEnvironmentVariableIntValue(stderrVariable) == 1);
}

SystemLog::Sink SystemLog::setSinkForTesting(Sink newSink)
{
    std::lock_guard lock(sinkMutex());
    Sink old = std::move(sink());
    sink() = std::move(newSink);
    return old;
}
