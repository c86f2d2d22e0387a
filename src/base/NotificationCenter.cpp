/*
 * Keeps a locked list of observers, each with a token, a name, a handler and an optional context
 * object. Posting calls every handler whose name matches, in the order they were added. Observers
 * whose context has been destroyed are dropped at the next post.
 */
#include "base/NotificationCenter.h"

#include <algorithm>

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, const QObject* context, Handler handler)
{
    std::lock_guard lock(m_mutex);
    const Token token = m_nextToken++;
    // hasContext tells apart "no context" from a context that is later destroyed, since both leave
    // the pointer null.
    m_observers.push_back({ token, name, context != nullptr, context, std::move(handler) });
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [token](const Observer& o) { return o.token == token; });
}

void NotificationCenter::post(const QString& name, const QObject* object)
{
    // Copies of the handlers, so an observer removed during the post still runs this once.
    std::vector<Handler> handlers;
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_observers, [](const Observer& o) { return o.hasContext && o.context.isNull(); });
        for (const Observer& o : m_observers) {
            if (o.name == name)
                handlers.push_back(o.handler);
        }
    }
    // Handlers run outside the lock so they may observe or post themselves.
    for (const Handler& handler : handlers)
        handler(name, object);
}
