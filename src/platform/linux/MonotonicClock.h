#pragma once

#include "base/MediaTime.h"

#include <time.h>

// The one clock of capture streams: screen frames and audio carry times on it, so the
// writer can line them up.
namespace MonotonicClock {

inline MediaTime now()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return { qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec, 1000000000 };
}

} // namespace MonotonicClock
