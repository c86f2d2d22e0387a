#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

// One running instance per user and X display. The first start listens on a local socket
// in the user's runtime folder; a later start connects, asks the running one to come
// forward and then exits. Only a peer of the same user is listened to: the socket's folder
// is the user's own, and each connection's credentials are checked as well.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        // This process is the one instance and now listens.
        first,
        // Another instance of this user runs and was asked to come forward.
        handedOver,
        // Another instance holds the socket but did not answer in time.
        unanswered,
    };

    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR/brimlow-desktop-<display>.socket when the runtime folder is usable
    // (the user's own, closed to others), else the same name in /tmp/brimlow-desktop-<uid>,
    // made and checked the same way. Empty when no safe folder exists.
    static QString socketPathFor(const QString& display);

    // Blocks for at most a few seconds. When this becomes the first instance, it listens on
    // the calling thread's event loop.
    Outcome start();

Q_SIGNALS:
    // A later start asked this instance to come forward.
    void activationRequested();

private:
    void accept();

    QString m_socketPath;
    std::unique_ptr<QLocalServer> m_server;
};
