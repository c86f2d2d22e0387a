/*
 * Completes a one-shot outcome shared by every copy: the first resume stores it and, if a task
 * already waits, posts that task's resumption to the event loop; co_await reads the same state.
 */
#include "Capture/SelectionContinuation.h"

#include <QCoreApplication>
#include <QMetaObject>

SelectionContinuation::SelectionContinuation()
    : m_state(std::make_shared<State>())
{
}

bool SelectionContinuation::resume(SelectionOutcome outcome) const
{
    if (m_state->outcome)
        return false;
    m_state->outcome = std::move(outcome);
    if (m_state->waiter) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state = m_state] {
                // The handle is taken out, so a waiter that was already resumed or cleared does
                // nothing.
                if (std::coroutine_handle<> waiter = std::exchange(state->waiter, nullptr))
                    waiter.resume();
            },
            Qt::QueuedConnection);
    }
    return true;
}

bool SelectionContinuation::isCompleted() const
{
    return m_state->outcome.has_value();
}

SelectionContinuation::Awaiter SelectionContinuation::operator co_await() const
{
    return Awaiter(m_state);
}
