#pragma once

#include <QString>

#include <functional>

// Plain log lines without levels in their text. Every line goes to the system log (journal
// or syslog). A user's terminal shows only what the user must know: warnings and errors.
namespace SystemLog {

// Something the user must know (a failure, something missing): system log and stderr.
void line(const QString& text);
// A trace for whoever reads the system log: not on stderr unless the environment variable
// BRIMLOW_LOG_STDERR is set to 1 (for a developer at a terminal).
void trace(const QString& text);

constexpr const char* stderrVariable = "BRIMLOW_LOG_STDERR";

// Tests read what was logged, lines and traces alike; returns the previous sink. An empty
// sink restores the default.
using Sink = std::function<void(const QString&)>;
Sink setSinkForTesting(Sink sink);

} // namespace SystemLog
