#include "base/HeapRelease.h"

#include "base/IdleRelease.h"

#include <QPixmapCache>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void HeapRelease::trim()
{
#if defined(__GLIBC__)
    // Also returns the free pages inside every thread's arena, not only the top of the main heap.
    malloc_trim(0);
#endif
}

void HeapRelease::now()
{
    QPixmapCache::clear();
    trim();
}

void HeapRelease::whenIdle(int seconds)
{
    static IdleRelease idle(std::chrono::seconds(seconds), [] { now(); });
    idle.setPeriod(std::chrono::seconds(seconds));
    idle.restart();
}
