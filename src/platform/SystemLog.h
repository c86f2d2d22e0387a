#pragma once

#include <QString>

#include <functional>

// Plain log lines without levels, to the system log (journal or syslog) and stderr.
namespace SystemLog {

void line(const QString& text);

// Tests read what was logged; returns the previous sink. An empty sink restores the default.
using Sink = std::function<void(const QString&)>;
Sink setSinkForTesting(Sink sink);

} // namespace SystemLog
