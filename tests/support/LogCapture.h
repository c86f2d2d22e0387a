#pragma once

#include "base/SystemLog.h"

#include <QStringList>

// Collects log lines for the life of the test.
struct LogCapture {
    QStringList lines;
    SystemLog::Sink previous;
    LogCapture()
        : previous(SystemLog::setSinkForTesting([this](const QString& line) { lines << line; }))
    {
    }
    ~LogCapture() { SystemLog::setSinkForTesting(previous); }
};
