/*
 * Runs the release when a single-shot timer, living on the application's thread, ends; each
 * restart starts that timer again, and calls from other threads are queued to that thread first,
 * so the timer is only ever touched there.
 */
#include "base/IdleRelease.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

IdleRelease::IdleRelease(std::chrono::milliseconds period, std::function<void()> release)
    : m_period(period)
    , m_release(std::move(release))
{
}

IdleRelease::~IdleRelease()
{
    // The application owns the timer and may already have deleted it; the guarded pointer then
    // reads null.
    delete m_timer.data();
}

void IdleRelease::restart()
{
    QCoreApplication* const application = QCoreApplication::instance();
    if (!application)
        return;
    if (QThread::currentThread() == application->thread())
        startNow();
    else
        QMetaObject::invokeMethod(
            application, [this] { startNow(); }, Qt::QueuedConnection);
}

void IdleRelease::stop()
{
    if (m_timer)
        m_timer->stop();
}

void IdleRelease::startNow()
{
    if (!m_timer) {
        m_timer = new QTimer(QCoreApplication::instance());
        m_timer->setSingleShot(true);
        // A coarse timer may fire a little early; the wait is a promise of at least this long.
        m_timer->setTimerType(Qt::PreciseTimer);
        // With the timer as context, the connection dies with it, so deleting it cancels any
        // pending release.
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { m_release(); });
    }
    m_timer->start(m_period);
}
