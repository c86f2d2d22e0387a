#pragma once

#include <QPointer>

#include <chrono>
#include <functional>

class QTimer;

// Lets go of what is kept warm for the next use once it has gone unused for a while: each
// restart() starts the wait afresh, and `release` runs on the application's thread when the
// wait ends. Without an application nothing is ever released, so nothing is kept either.
class IdleRelease {
public:
    IdleRelease(std::chrono::milliseconds period, std::function<void()> release);
    ~IdleRelease();
    IdleRelease(const IdleRelease&) = delete;
    IdleRelease& operator=(const IdleRelease&) = delete;

    // Takes effect at the next restart.
    void setPeriod(std::chrono::milliseconds period) { m_period = period; }
    // Starts the wait afresh; from any thread (from another than the application's, it starts
    // once that thread's turn comes, so the owner must outlive its event loop).
    void restart();
    // No release until the next restart; on the application's thread.
    void stop();

private:
    void startNow();

    std::chrono::milliseconds m_period;
    std::function<void()> m_release;
    // Made on the application's thread at the first restart, and owned by the application, so
    // it never outlives the event loop that runs it.
    QPointer<QTimer> m_timer;
};
