#include "Scrolling/CaptureLoopHandle.h"

#include <QCoro/QCoroSignal>
#include <QMetaObject>

void CaptureLoopHandle::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            ++m_ticket;
            Q_EMIT woke();
        },
        Qt::QueuedConnection);
}

QCoro::Task<bool> CaptureLoopHandle::wait(ScrollClock& clock, int milliseconds)
{
    if (m_cancelled)
        co_return false;
    // A timer of an earlier wait that a cancellation cut short must not end this one.
    const quint64 ticket = ++m_ticket;
    clock.schedule(milliseconds, this, [this, ticket] {
        if (ticket == m_ticket)
            Q_EMIT woke();
    });
    co_await qCoro(this, &CaptureLoopHandle::woke);
    co_return !m_cancelled;
}
