#pragma once

#include <QObject>

// The session asking the process to end (a logout, a shutdown, Ctrl+C in a terminal): the
// request arrives as a Qt signal on the GUI thread, so the program can close what it is
// writing and quit normally instead of dying mid-write.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts watching on first use; GUI thread only.
    static TerminationSignals& system();

Q_SIGNALS:
    // `signalNumber`: SIGTERM, SIGINT or SIGHUP.
    void received(int signalNumber);
};
