#pragma once

#include <QObject>

#include <functional>

// The timer behind the capture loop's waits, so tests can run the waits at once and in the
// order they choose.
class ScrollClock {
public:
    virtual ~ScrollClock() = default;
    // Calls `fire` once on the main thread after `milliseconds`, unless `context` is gone by then.
    virtual void schedule(int milliseconds, QObject* context, std::function<void()> fire) = 0;

    // Qt's timers.
    static ScrollClock& system();
};
