#pragma once

#include "base/BackgroundCall.h"

#include <QFuture>
#include <QList>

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
        auto future = BackgroundCall::start(std::move(call));
        m_running.removeIf([](const QFuture<void>& running) { return running.isFinished(); });
        m_running.append(QFuture<void>(future));
        return BackgroundCall::awaitOutcome(std::move(future));
    }

    // Blocks until every call started so far has finished.
    void waitForAll()
    {
        for (QFuture<void>& running : m_running)
            running.waitForFinished();
        m_running.clear();
    }

private:
    QList<QFuture<void>> m_running;
};
