#pragma once

#include "Scrolling/ScrollClock.h"

#include <QCoro/QCoroTask>
#include <QObject>

// One run of the scrolling-capture loop as the controller stops it. Cancelling is
// cooperative: the loop notices it in its next wait (which then ends early) or check.
class CaptureLoopHandle : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool isCancelled() const { return m_cancelled; }
    // A wait under way ends on the next turn of the event loop, never inside this call, so
    // the canceller finishes what it does before the loop looks at the state.
    void cancel();

    // True when `milliseconds` passed without a cancellation.
    QCoro::Task<bool> wait(ScrollClock& clock, int milliseconds);

Q_SIGNALS:
    void woke();

private:
    bool m_cancelled = false;
    quint64 m_ticket = 0;
};
