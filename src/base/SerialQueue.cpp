/*
 * Runs tasks one at a time on a dedicated worker thread: async appends under m_mutex and wakes the
 * worker, run pops each task and calls it outside the lock, and sync waits on a promise that a
 * queued task fulfils.
 */
#include "base/SerialQueue.h"

#include <future>

#include <pthread.h>

// m_thread is declared last in the class, so the worker starts only after the mutex, deque and
// flag it reads are built.
SerialQueue::SerialQueue(QString label)
    : m_label(std::move(label))
    , m_thread([this] { run(); })
{
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    // The worker returns only once the deque is empty, so join waits for every task queued before
    // destruction.
    m_thread.join();
}

void SerialQueue::async(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void SerialQueue::sync(const std::function<void()>& task)
{
    // On the queue's own thread the task runs directly, since waiting here would block the one
    // thread that could run it.
    if (isCurrent()) {
        task();
        return;
    }
    std::promise<void> done;
    // Capturing by reference holds because this call does not return until the promise is set.
    async([&] {
        try {
            task();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    done.get_future().get();
}

void SerialQueue::run()
{
    pthread_setname_np(pthread_self(), m_label.left(15).toUtf8().constData());
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}
