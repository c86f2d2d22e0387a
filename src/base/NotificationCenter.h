#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <mutex>
#include <vector>

// In-process notifications by name ("AppSettings.hotkeysChanged"). Posting is
// synchronous on the posting thread, as observers rely on seeing the change at once.
class NotificationCenter {
public:
    using Handler = std::function<void(const QString& name, const QObject* object)>;
    using Token = quint64;

    static NotificationCenter& defaultCenter();

    // `context` ends the observation when it is destroyed; nullptr observes until removed.
    Token addObserver(const QString& name, const QObject* context, Handler handler);
    void removeObserver(Token token);
    void post(const QString& name, const QObject* object = nullptr);

private:
    struct Observer {
        Token token;
        QString name;
        bool hasContext;
        QPointer<const QObject> context;
        Handler handler;
    };

    std::recursive_mutex m_mutex;
    std::vector<Observer> m_observers;
    Token m_nextToken = 1;
};
