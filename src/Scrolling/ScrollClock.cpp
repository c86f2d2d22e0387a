/*
 * Sends the capture loop's waits to one-shot precise Qt timers; `system()` hands out a single
 * process-wide instance of that clock.
 */
#include "Scrolling/ScrollClock.h"

#include <QTimer>

namespace {

class QtScrollClock : public ScrollClock {
public:
    void schedule(int milliseconds, QObject* context, std::function<void()> fire) override
    {
        QTimer::singleShot(milliseconds, Qt::PreciseTimer, context, std::move(fire));
    }
};

} // namespace

ScrollClock& ScrollClock::system()
{
    static QtScrollClock clock;
    return clock;
}
