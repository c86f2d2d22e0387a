#include "base/HeapRelease.h"

#include <QCoreApplication>
#include <QPixmapCache>
#include <QPointer>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void HeapRelease::now()
{
    QPixmapCache::clear();
#if defined(__GLIBC__)
    // Also returns the free pages inside every thread's arena, not only the top of the main heap.
    malloc_trim(0);
#endif
}

void HeapRelease::whenIdle(int seconds)
{
    if (!QCoreApplication::instance())
        return;
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, [] { now(); });
    }
    timer->start(seconds * 1000);
}
