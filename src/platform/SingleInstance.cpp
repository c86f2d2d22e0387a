/*
 * Keeps one running instance per X display and user. socketPathFor builds a socket path in a
 * private folder. Under a file lock, start either asks an instance already listening there to
 * activate, or removes a stale socket and listens itself. accept then answers same-user peers that
 * send the request line and emits activationRequested. An empty path turns the check off.
 */
#include "platform/SingleInstance.h"

#include "base/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int answerTimeoutMs = 3000;
// Both sides compare whole lines, newline included, so the request and the answer each end in
// exactly one newline.
const QByteArray activateRequest = "activate\n";
const QByteArray activateAnswer = "ok\n";

// A folder only this user can enter: owned by the user, not a link, no access for others.
bool isPrivateFolder(const QString& path)
{
    // lstat, not stat, so a symbolic link to a folder fails the S_ISDIR test; 077 covers every
    // group and other permission bit.
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

bool peerIsThisUser(qintptr descriptor)
{
    struct ucred credentials { };
    socklen_t size = sizeof credentials;
    return ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
        && credentials.uid == ::getuid();
}

// Serialises the check-then-listen of two starts racing each other.
class StartLock {
public:
    // The lock file sits beside the socket, and O_NOFOLLOW refuses a link placed there; when it
    // cannot be opened, the start goes on without a lock.
    explicit StartLock(const QString& socketPath)
        : m_fd(::open(QFile::encodeName(socketPath + QStringLiteral(".lock")).constData(),
            O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
        if (m_fd >= 0)
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) { }
    }
    ~StartLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;

private:
    int m_fd;
};

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPathFor(const QString& display)
{
    // ":0" and ":0.0" are one server; the screen number does not make another instance.
    QString name = display;
    // Strips a trailing screen number, so ":0.0" becomes ":0" and both give the same socket name.
    static const QRegularExpression screen(QStringLiteral("\\.\\d+$"));
    name.remove(screen);
    // Every character other than letters, digits, underscore, dot and dash becomes an underscore:
    // ":0" gives "_0".
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_.-]"));
    name.replace(unsafe, QStringLiteral("_"));
    const QString file = QStringLiteral("/brimlow-desktop-display") + name + QStringLiteral(".socket");

    // The runtime folder is used only when it is set, absolute and private; otherwise a per-uid
    // folder in /tmp is tried.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime))
        return runtime + file;

    const QString fallback = QStringLiteral("/tmp/brimlow-desktop-%1").arg(::getuid());
    ::mkdir(QFile::encodeName(fallback).constData(), 0700);
    // mkdir fails when the folder already exists; this check then decides, so a folder that
    // someone else created beforehand is rejected.
    if (isPrivateFolder(fallback))
        return fallback + file;
    SystemLog::line(QStringLiteral("SingleInstance: no private folder for the instance socket (%1 is not "
                                   "the user's own); running without the one-instance check")
                        .arg(fallback));
    return {};
}

SingleInstance::Outcome SingleInstance::start()
{
    if (m_socketPath.isEmpty())
        return Outcome::first;
    // The lock is held until start returns, so a second start waits until the first is listening
    // or has handed over.
    StartLock lock(m_socketPath);

    QLocalSocket running;
    running.connectToServer(m_socketPath);
    if (running.waitForConnected(answerTimeoutMs)) {
        if (!peerIsThisUser(running.socketDescriptor())) {
            SystemLog::line(
                QStringLiteral("SingleInstance: %1 belongs to another user; not talking to it").arg(m_socketPath));
            return Outcome::unanswered;
        }
        running.write(activateRequest);
        running.waitForBytesWritten(answerTimeoutMs);
        QByteArray answer;
        // Reads until a newline arrives or one wait times out; anything but exactly the answer
        // line, an empty reply included, counts as unanswered.
        while (!answer.contains('\n') && running.waitForReadyRead(answerTimeoutMs))
            answer += running.readAll();
        return answer == activateAnswer ? Outcome::handedOver : Outcome::unanswered;
    }

    // Nothing answers: a socket left by an instance that ended without cleaning up.
    QLocalServer::removeServer(m_socketPath);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        SystemLog::line(QStringLiteral("SingleInstance: cannot listen on %1: %2; running without the one-instance "
                                       "check")
                            .arg(m_socketPath, m_server->errorString()));
        m_server.reset();
        return Outcome::first;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::accept);
    return Outcome::first;
}

void SingleInstance::accept()
{
    while (QLocalSocket* peer = m_server->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        if (!peerIsThisUser(peer->socketDescriptor())) {
            SystemLog::line(QStringLiteral("SingleInstance: refused a connection from another user"));
            peer->abort();
            peer->deleteLater();
            continue;
        }
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
            // Waits for a whole line; whatever it says, the connection is closed after it, and
            // only the exact request line activates.
            if (!peer->canReadLine())
                return;
            if (peer->readLine() == activateRequest) {
                peer->write(activateAnswer);
                peer->flush();
                Q_EMIT activationRequested();
            }
            peer->disconnectFromServer();
        });
    }
}
