#pragma once

#include "Capture/SelectionOutcome.h"

#include <coroutine>
#include <memory>
#include <optional>

// The one-shot completion a running selection holds for the task that asked for it. It
// completes at most once, never fails, and resumes the awaiting task on a later turn of
// the event loop rather than inside the mouse or key handler that ended the selection.
// Copies share one completion.
class SelectionContinuation {
public:
    SelectionContinuation();

    // Hands the outcome to the awaiting task. False, and nothing happens, when this
    // completion has completed before.
    bool resume(SelectionOutcome outcome) const;
    bool isCompleted() const;

    class Awaiter;
    Awaiter operator co_await() const;

private:
    struct State {
        std::optional<SelectionOutcome> outcome;
        std::coroutine_handle<> waiter;
    };
    std::shared_ptr<State> m_state;
};

class SelectionContinuation::Awaiter {
public:
    explicit Awaiter(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }
    Awaiter(Awaiter&& other) noexcept = default;
    Awaiter& operator=(Awaiter&&) = delete;
    // A task destroyed while it waits must not be resumed later.
    ~Awaiter()
    {
        if (m_state)
            m_state->waiter = nullptr;
    }

    bool await_ready() const noexcept { return m_state->outcome.has_value(); }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { m_state->waiter = waiter; }
    SelectionOutcome await_resume() { return *m_state->outcome; }

private:
    std::shared_ptr<State> m_state;
};
