#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A serial queue: one dedicated thread runs the submitted tasks one at a time, in order.
// The thread carries the queue's label (cut to the 15 characters the kernel keeps), so a
// debugger or `top -H` shows which queue is busy.
class SerialQueue {
public:
    explicit SerialQueue(QString label);
    // Runs what is already queued, then ends the thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return m_label; }

    void async(std::function<void()> task);
    // Runs the task on the queue and waits for it. Called on the queue itself, it runs at once.
    void sync(const std::function<void()>& task);
    bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void run();

    QString m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::thread m_thread;
};
