#pragma once

#include "base/BackgroundCall.h"

#include <QFuture>
#include <QList>

#include <condition_variable>
#include <memory>
#include <mutex>

// Background calls whose owner must outlive them: the owner waits for whatever still runs
// before it takes away what the calls use. Used from one thread.
class BackgroundWork {
public:
    BackgroundWork() = default;
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;
    ~BackgroundWork() { waitForAll(); }

    // As runInBackground, remembering the call until it has finished.
    template <typename F> QCoro::Task<std::invoke_result_t<F>> run(F call)
    {
        {
            std::lock_guard lock(m_calls->mutex);
            ++m_calls->running;
        }
        auto future = BackgroundCall::start([call = std::move(call), calls = m_calls]() mutable {
            // Counted out only once everything the call touched is behind it, whether it
            // returns or throws.
            struct Done {
                Calls& calls;
                ~Done()
                {
                    std::lock_guard lock(calls.mutex);
                    --calls.running;
                    calls.idle.notify_all();
                }
            } done { *calls };
            return call();
        });
        m_running.removeIf([](const QFuture<void>& running) { return running.isFinished(); });
        m_running.append(QFuture<void>(future));
        return BackgroundCall::awaitOutcome(std::move(future));
    }

    // Blocks until every call started so far has finished.
    void waitForAll()
    {
        // The futures first: a call the pool has not started yet then runs on this thread.
        for (QFuture<void>& running : m_running)
            running.waitForFinished();
        m_running.clear();
        // Then the count, which orders the calls' last steps before what the owner does next
        // in a way thread checkers follow too (the futures' own waiting is hidden in Qt).
        std::unique_lock lock(m_calls->mutex);
        m_calls->idle.wait(lock, [this] { return m_calls->running == 0; });
    }

private:
    struct Calls {
        std::mutex mutex;
        std::condition_variable idle;
        int running = 0;
    };
    // Shared with the calls, so the last one's count-out never outlives what it counts on.
    const std::shared_ptr<Calls> m_calls = std::make_shared<Calls>();
    QList<QFuture<void>> m_running;
};
