/*
 * Filters every event the application object sees, from construction to destruction; only key
 * presses reach the handler, and its true stops them there.
 */
#include "platform/LocalKeyMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>

LocalKeyMonitor::LocalKeyMonitor(Handler handler)
    : m_handler(std::move(handler))
{
    QCoreApplication::instance()->installEventFilter(this);
}

LocalKeyMonitor::~LocalKeyMonitor()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool LocalKeyMonitor::eventFilter(QObject* watched, QEvent* event)
{
    // Without a handler, every press passes on.
    if (event->type() == QEvent::KeyPress && m_handler)
        return m_handler(static_cast<const QKeyEvent&>(*event));
    return QObject::eventFilter(watched, event);
}
