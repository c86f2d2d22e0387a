#pragma once

#include <QProcess>
#include <QString>

class XTestKeyboard;

// The built brimlow-desktop as a child of the test, on the test's X server and in whatever
// home the test has set up; its standard error is kept apart so a failing test can show it.
class BuiltProgram : public QProcess {
public:
    BuiltProgram();
    ~BuiltProgram() override;
    BuiltProgram(const BuiltProgram&) = delete;
    BuiltProgram& operator=(const BuiltProgram&) = delete;

    // Starts it and waits until it runs; false (with errorString()) when it could not start.
    bool launch();
    // Asks it to quit, and kills it if it lingers.
    void stop();

    // Taps Ctrl+Shift+`keysym` until the program's grab takes a tap; true once one is taken while
    // the program still runs. That tap reaches the program as its shortcut.
    bool tapShortcutUntilTaken(XTestKeyboard& keyboard, quint32 keysym);

    bool running() const { return state() == QProcess::Running; }
    // Whether a shared library whose file name starts with `name` is mapped in the program.
    bool hasLoaded(const QString& name) const;
    QString errors() { return QString::fromUtf8(readAllStandardError()); }
};
