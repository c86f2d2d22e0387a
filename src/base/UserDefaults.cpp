/*
 * Keeps settings in m_values, guarded by m_mutex, and mirrors them to one JSON file. The
 * constructor and reload fill the map through readFile, which classifies the file as absent,
 * readable, unreadable or corrupt. set and remove go through change, which edits memory, re-reads
 * the disk, merges and writes the whole map atomically. They then go through announce, which emits
 * signals once the lock is released. A QFileSystemWatcher, set up by watch only on the object's
 * own thread while an application exists, calls reload on outside edits.
 */
#include "base/UserDefaults.h"

#include "base/AppError.h"
#include "base/AtomicFile.h"
#include "base/SystemLog.h"
#include "base/XdgPaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

UserDefaults::UserDefaults(QString filePath, QObject* parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
{
    // An absent file is silent, while an unreadable or corrupt one is logged. In every case but a
    // readable file the store starts empty.
    FileContents contents = readFile();
    if (contents.state == FileState::unreadable)
        SystemLog::line(QStringLiteral("UserDefaults: cannot read %1 (%2); using defaults and leaving it as it is")
                            .arg(m_filePath, contents.problem));
    else if (contents.state == FileState::corrupt)
        SystemLog::line(QStringLiteral("UserDefaults: %1 is not a settings file; using defaults").arg(m_filePath));
    m_values = std::move(contents.values);
    watch();
}

QString UserDefaults::standardFilePath()
{
    return XdgPaths::configHome() + QStringLiteral("/BrimlowDesktop/defaults.json");
}

UserDefaults& UserDefaults::standard()
{
    // Built on the first call; whether it watches the file depends on an application existing on
    // that thread at that moment.
    static UserDefaults defaults(standardFilePath());
    return defaults;
}

UserDefaults::FileContents UserDefaults::readFile() const
{
    FileContents contents;
    const QByteArray path = QFile::encodeName(m_filePath);
    const auto unreadable = [&](const QString& problem) {
        contents.state = FileState::unreadable;
        contents.problem = problem;
        return contents;
    };
    struct stat info { };
    // stat separates a missing file, which gives absent with no values and no log, from any other
    // failure.
    if (::stat(path.constData(), &info) != 0) {
        if (errno == ENOENT)
            return contents;
        return unreadable(QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Opened without blocking and checked again on the descriptor: a FIFO swapped in after
    // the check must not hang start-up, nor a link to a device grow memory without end.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return unreadable(QString::fromLocal8Bit(std::strerror(errno)));
    QByteArray text;
    QString problem;
    if (::fstat(fd, &info) != 0)
        problem = QString::fromLocal8Bit(std::strerror(errno));
    else if (!S_ISREG(info.st_mode))
        problem = QStringLiteral("not a regular file");
    else if (info.st_size > maxFileSize)
        problem = QStringLiteral("larger than %1 bytes").arg(maxFileSize);
    else {
        // The buffer starts at the size fstat reported and grows from there; with a reported size
        // of 0 the first pass grows it at once.
        text.resize(qsizetype(info.st_size));
        qsizetype filled = 0;
        while (true) {
            if (filled == text.size()) {
                // The file may have grown since fstat; read on up to the limit.
                if (text.size() > maxFileSize) {
                    problem = QStringLiteral("larger than %1 bytes").arg(maxFileSize);
                    break;
                }
                // Growth stops at maxFileSize + 1, one byte more than allowed, so a file over the
                // limit fills the buffer and is caught above. A file of exactly maxFileSize bytes
                // leaves room, reads 0 at its end and passes.
                text.resize(std::min<qsizetype>(text.size() + 4096, maxFileSize + 1));
            }
            const ssize_t got = ::read(fd, text.data() + filled, size_t(text.size() - filled));
            // A read interrupted by a signal is simply retried.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                problem = QString::fromLocal8Bit(std::strerror(errno));
                break;
            }
            if (got == 0)
                break;
            filled += got;
        }
        // Drops the unused tail, e.g. a 100-byte file read into a 4196-byte buffer keeps 100
        // bytes.
        text.truncate(filled);
    }
    ::close(fd);
    if (!problem.isEmpty())
        return unreadable(problem);

    // Text that does not parse gives corrupt, with values left empty.
    auto values = UserDefaultsFile::parse(std::move(text));
    if (!values) {
        contents.state = FileState::corrupt;
        return contents;
    }
    contents.state = FileState::readable;
    contents.values = std::move(*values);
    return contents;
}

void UserDefaults::watch()
{
    // Watching needs the event loop of a running application; a store made before it
    // (or in a tool without one) works without outside changes.
    if (!QCoreApplication::instance() || QThread::currentThread() != thread())
        return;
    // Created once, as a child of the store, so it is deleted with the store; both of its signals
    // lead to reload.
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(this);
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &UserDefaults::reload);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &UserDefaults::reload);
    }
    // The folder shows a replacement by rename, the file an edit in place; a replaced file
    // drops out of the watch list and is added again here.
    const QFileInfo info(m_filePath);
    // A folder that does not exist yet is not watched; a later call, after change has created it,
    // adds it.
    if (!m_watcher->directories().contains(info.absolutePath()) && info.dir().exists())
        m_watcher->addPath(info.absolutePath());
    if (!m_watcher->files().contains(m_filePath) && info.exists())
        m_watcher->addPath(m_filePath);
}

void UserDefaults::reload()
{
    QStringList changed;
    {
        // Reading and adopting under one lock keeps a change on another thread from landing
        // between the two.
        std::lock_guard lock(m_mutex);
        FileContents contents = readFile();
        // Absent, unreadable or corrupt contents all leave memory as it is.
        if (contents.state == FileState::readable)
            changed = adopt(std::move(contents.values));
    }
    watch();
    // Emitted after the lock is released, so a slot may call the getters, which lock the same
    // non-recursive mutex.
    if (!changed.isEmpty())
        Q_EMIT valuesChangedOutside(changed);
}

QStringList UserDefaults::adopt(Values values)
{
    // Returns every key added, changed or removed relative to m_values, then takes the new map.
    // Old {a:1, b:2} and new {b:3, c:4} give b and c from the first loop and a from the second.
    QStringList changed;
    for (const auto& [key, value] : values) {
        const auto it = m_values.find(key);
        if (it == m_values.end() || !(it->second == value))
            changed << key;
    }
    for (const auto& [key, value] : m_values) {
        if (!values.count(key))
            changed << key;
    }
    m_values = std::move(values);
    return changed;
}

std::optional<UserDefaults::Value> UserDefaults::object(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    // A JSON null reads as absent, so contains() is false and every getter falls back.
    if (const auto* json = std::get_if<QJsonValue>(&it->second); json && json->isNull())
        return std::nullopt;
    return it->second;
}

bool UserDefaults::boolValue(const QString& key) const
{
    const auto v = object(key);
    if (!v)
        return false;
    if (const auto* b = std::get_if<bool>(&*v))
        return *b;
    if (const auto* i = std::get_if<qint64>(&*v))
        return *i != 0;
    if (const auto* d = std::get_if<double>(&*v))
        return *d != 0.0;
    if (const auto* s = std::get_if<QString>(&*v)) {
        const QString t = s->trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("yes"))
            return true;
        bool ok = false;
        const double number = t.toDouble(&ok);
        return ok && number != 0.0;
    }
    return false;
}

template <typename T> std::optional<T> UserDefaults::stored(const QString& key) const
{
    const auto v = object(key);
    // Only the exact alternative matches: an integer stored as qint64 is not returned by
    // stored<double>.
    if (v)
        if (const auto* value = std::get_if<T>(&*v))
            return *value;
    return std::nullopt;
}

std::optional<bool> UserDefaults::boolObject(const QString& key) const
{
    return stored<bool>(key);
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    return stored<QString>(key);
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    return stored<QByteArray>(key);
}

std::optional<double> UserDefaults::doubleValue(const QString& key) const
{
    const auto v = object(key);
    if (!v)
        return std::nullopt;
    if (const auto* i = std::get_if<qint64>(&*v))
        return double(*i);
    if (const auto* d = std::get_if<double>(&*v))
        return *d;
    return std::nullopt;
}

std::optional<qint64> UserDefaults::integerValue(const QString& key) const
{
    const auto v = object(key);
    if (!v)
        return std::nullopt;
    if (const auto* i = std::get_if<qint64>(&*v))
        return *i;
    if (const auto* d = std::get_if<double>(&*v)) {
        // As a double this constant is 2^63, so the half-open range admits -2^63, which fits a
        // qint64, and shuts out 2^63, which does not. 3.0 gives 3, while 3.5 and 1e19 give none.
        constexpr double limit = 9223372036854775807.0;
        if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -limit && *d < limit)
            return qint64(*d);
    }
    return std::nullopt;
}

void UserDefaults::set(const QString& key, Value value)
{
    // The edit and the write run under the lock inside change, and the signals follow in announce,
    // outside it.
    announce(change(key, std::move(value)));
}

void UserDefaults::remove(const QString& key)
{
    announce(change(key, std::nullopt));
}

void UserDefaults::announce(const QStringList& changedOutside)
{
    // A write may just have created the folder or file, which the watcher can now take on.
    watch();
    if (!changedOutside.isEmpty())
        Q_EMIT valuesChangedOutside(changedOutside);
    // Emitted on every failing set or remove, not only the first of a run.
    if (!lastWriteSucceeded())
        Q_EMIT writeFailed(lastWriteProblem());
}

QStringList UserDefaults::change(const QString& key, const std::optional<Value>& value)
{
    QStringList changedOutside;
    std::lock_guard lock(m_mutex);
    // One edit is applied twice: to memory, and to the fresh copy read from disk before writing.
    const auto apply = [&](Values& values) {
        if (value)
            values[key] = *value;
        else
            values.erase(key);
    };
    // Memory is changed before any disk work, so the value holds for the session even when the
    // write fails.
    apply(m_values);
    // Reset here; only a completed AtomicFile::write sets success again.
    m_lastWriteSucceeded = false;
    m_lastWriteProblem.clear();

    const QFileInfo info(m_filePath);
    // mkpath also returns true when the folder already exists.
    if (!QDir().mkpath(info.absolutePath())) {
        m_lastWriteProblem = QStringLiteral("The folder \u201C%1\u201D could not be created.").arg(info.absolutePath());
        SystemLog::line(QStringLiteral("UserDefaults: cannot create %1; settings are kept for this session only")
                            .arg(info.absolutePath()));
        return changedOutside;
    }

    // Write over what is on disk now, not over what was read at start: another process's
    // keys stay as it left them.
    FileContents onDisk = readFile();
    switch (onDisk.state) {
    // The file is left alone and nothing is written.
    case FileState::unreadable:
        m_lastWriteProblem = onDisk.problem;
        SystemLog::line(QStringLiteral("UserDefaults: cannot read %1 (%2); not overwriting it, settings are kept "
                                       "for this session only")
                            .arg(m_filePath, onDisk.problem));
        return changedOutside;
    case FileState::corrupt: {
        // The aside name adds a timestamp to the second, in yyyyMMdd-HHmmss form.
        const QString aside = m_filePath + QStringLiteral(".corrupt-")
            + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        if (!QFile::rename(m_filePath, aside)) {
            m_lastWriteProblem = QStringLiteral("The unreadable file could not be moved aside.");
            SystemLog::line(QStringLiteral("UserDefaults: cannot move %1 aside; not overwriting it").arg(m_filePath));
            return changedOutside;
        }
        SystemLog::line(QStringLiteral("UserDefaults: %1 could not be parsed; kept as %2").arg(m_filePath, aside));
        // After the move the file is absent, and the map in memory is written as the whole new
        // file.
        break;
    }
    case FileState::readable: {
        // The disk's keys plus this edit replace memory through adopt, so keys changed by other
        // processes land in memory too and are reported. The caller's own key is dropped from that
        // report.
        Values merged = std::move(onDisk.values);
        apply(merged);
        changedOutside = adopt(std::move(merged));
        changedOutside.removeAll(key);
        break;
    }
    // No file yet, so memory is written as it stands.
    case FileState::absent:
        break;
    }

    try {
        // In the readable case m_values now equals the merged map, so the disk's other keys are
        // written back.
        AtomicFile::write(m_filePath, UserDefaultsFile::serialized(m_values));
        m_lastWriteSucceeded = true;
    } catch (const AppError& error) {
        m_lastWriteProblem = error.localizedDescription();
        SystemLog::line(QStringLiteral("UserDefaults: cannot write %1: %2; settings are kept for this session only")
                            .arg(m_filePath, error.localizedDescription()));
    }
    return changedOutside;
}

bool UserDefaults::lastWriteSucceeded() const
{
    std::lock_guard lock(m_mutex);
    // Locked because change may write these fields on another thread.
    return m_lastWriteSucceeded;
}

QString UserDefaults::lastWriteProblem() const
{
    std::lock_guard lock(m_mutex);
    return m_lastWriteProblem;
}

QByteArray UserDefaults::serialized() const
{
    std::lock_guard lock(m_mutex);
    return UserDefaultsFile::serialized(m_values);
}
