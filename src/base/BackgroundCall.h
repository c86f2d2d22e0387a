#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>

// Runs a blocking call on the global thread pool and resumes the awaiting task once, on
// the thread that awaited, with its value or with the exception it threw (QFuture alone
// passes on only QException).
//
// The call is started by a plain function, not inside a coroutine: g++ 12 destroys
// coroutine parameters that were moved into lambda captures twice. For the same reason a
// call written inside a co_await expression captures only references and pointers.
namespace BackgroundCall {

template <typename T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
};

template <> struct Outcome<void> {
    std::exception_ptr error;
};

// Starts the call; the future holds what it returned or threw.
template <typename F> QFuture<Outcome<std::invoke_result_t<F>>> start(F call)
{
    using T = std::invoke_result_t<F>;
    return QtConcurrent::run([call = std::move(call)]() mutable {
        Outcome<T> result;
        try {
            if constexpr (std::is_void_v<T>)
                call();
            else
                result.value.emplace(call());
        } catch (...) {
            result.error = std::current_exception();
        }
        return result;
    });
}

template <typename T> QCoro::Task<T> awaitOutcome(QFuture<Outcome<T>> future)
{
    Outcome<T> outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (std::is_void_v<T>)
        co_return;
    else
        co_return std::move(*outcome.value);
}

} // namespace BackgroundCall

template <typename F> QCoro::Task<std::invoke_result_t<F>> runInBackground(F call)
{
    return BackgroundCall::awaitOutcome(BackgroundCall::start(std::move(call)));
}
