#pragma once

#include <QString>
#include <QStringList>

// Starting a fresh instance of the application: the desktop reports a newly granted capture
// permission only to a process started after the grant.
namespace Permissions {

struct Command {
    QString program;
    QStringList arguments;
};

// A shell that waits one second, then starts `executablePath`. The path travels as the
// shell's $0, a separate argument, so spaces, quotes and $ reach exec unchanged.
Command relaunchCommand(const QString& executablePath);

// Starts relaunchCommand() for the running executable, then quits this instance whether
// or not the start succeeded (the user can still start it by hand).
void relaunchApp();

} // namespace Permissions
