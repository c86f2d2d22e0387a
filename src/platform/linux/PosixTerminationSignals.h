#pragma once

#include "platform/TerminationSignals.h"

#include <QList>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP through a self-pipe: the handler only writes the signal's number
// (all a handler may safely do), and a socket notifier reads it on the GUI thread.
class PosixTerminationSignals : public TerminationSignals {
    Q_OBJECT
public:
    static const QList<int> watchedSignals;

    explicit PosixTerminationSignals(QObject* parent = nullptr);
    ~PosixTerminationSignals() override;

private:
    static void handle(int signalNumber);
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
};
