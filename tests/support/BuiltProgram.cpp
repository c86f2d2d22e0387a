/*
 * Runs the program built under the folder named by BRIMLOW_BINARY_DIR as a child process and stops
 * it when the object is destroyed. Tests call launch, then drive the program through
 * tapShortcutUntilTaken or inspect it with hasLoaded, which reads the child's memory map from
 * /proc.
 */
#include "support/BuiltProgram.h"

#include "support/WaitFor.h"
#include "support/XTestKeyboard.h"

#include <QFile>

BuiltProgram::BuiltProgram()
{
    setProgram(qEnvironmentVariable("BRIMLOW_BINARY_DIR") + QStringLiteral("/src/brimlow-desktop"));
    setProcessChannelMode(QProcess::SeparateChannels);
}

BuiltProgram::~BuiltProgram()
{
    stop();
}

bool BuiltProgram::launch()
{
    start();
    return waitForStarted(10000);
}

void BuiltProgram::stop()
{
    if (state() == QProcess::NotRunning)
        return;
    // Terminate first and kill only after five seconds, so the program gets a chance to exit on
    // its own; the second wait reaps the killed process.
    terminate();
    if (!waitForFinished(5000)) {
        kill();
        waitForFinished(5000);
    }
}

bool BuiltProgram::tapShortcutUntilTaken(XTestKeyboard& keyboard, quint32 keysym)
{
    return waitFor(
               [&] {
                   // A program that has exited ends the wait early, and the trailing running()
                   // turns that case into false.
                   return !running()
                       || keyboard.tapIsTakenByAGrab(keysym, { XTestKeyboard::controlL, XTestKeyboard::shiftL });
               },
               30000)
        && running();
}

bool BuiltProgram::hasLoaded(const QString& name) const
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(processId()));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    // The leading slash makes the match start a path component, so "libfoo" matches a mapping of
    // /usr/lib/libfoo.so.1.
    const QByteArray prefix = '/' + name.toUtf8();
    for (const QByteArray& line : maps.readAll().split('\n')) {
        if (line.contains(prefix))
            return true;
    }
    return false;
}
