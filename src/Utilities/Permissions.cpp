#include "Utilities/Permissions.h"

#include <QCoreApplication>
#include <QProcess>

Permissions::Command Permissions::relaunchCommand(const QString& executablePath)
{
    return { QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"), QStringLiteral("sleep 1; exec \"$0\""), executablePath } };
}

void Permissions::relaunchApp()
{
    const Command command = relaunchCommand(QCoreApplication::applicationFilePath());
    QProcess::startDetached(command.program, command.arguments);
    // Leaves the event loop without asking windows to close, so nothing can hold the quit up.
    QCoreApplication::exit(0);
}
