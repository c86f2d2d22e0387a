#pragma once

#include "base/BackgroundCall.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QThread>

#include <utility>

// Runs a long call on the thread pool and waits for it where the caller needs its result at once,
// without freezing the application: on the GUI thread the wait keeps handling events (painting,
// the clipboard, timers) but holds the user's input back until the call is done, and the busy
// cursor shows that work is under way. Elsewhere it simply blocks. Gives what the call returned
// or throws what it threw.
namespace ResponsiveWait {

template <typename F> std::invoke_result_t<F> run(F call)
{
    using T = std::invoke_result_t<F>;
    QFuture<BackgroundCall::Outcome<T>> future = BackgroundCall::start(std::move(call));
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        QEventLoop loop;
        QFutureWatcher<BackgroundCall::Outcome<T>> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished()) {
            const bool gui = qobject_cast<QGuiApplication*>(app) != nullptr;
            if (gui)
                QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
            loop.exec(QEventLoop::ExcludeUserInputEvents);
            if (gui)
                QGuiApplication::restoreOverrideCursor();
        }
    }
    future.waitForFinished();
    BackgroundCall::Outcome<T> outcome = future.takeResult();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

} // namespace ResponsiveWait
