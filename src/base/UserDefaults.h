#pragma once

#include "base/UserDefaultsFile.h"

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

// The application's key-value store of settings, persisted as one JSON object in
// defaults.json. Every set is written through at once and atomically, so a crash never
// leaves a torn file. Other processes may edit the file too (a second instance, an
// editor, a dotfiles manager): each write re-reads it and changes only its own key, and
// a watcher takes their changes in as they land.
//
// Only a regular file of at most maxFileSize bytes is read. Anything else, or a file that
// cannot be opened, is unreadable: it stays where it is, untouched, and the store works
// from memory. A file that was read and does not parse is corrupt: it is renamed aside
// before the next write.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    using UnrepresentableNumber = UserDefaultsFile::UnrepresentableNumber;
    // Kinds of value the store keeps. A JSON value of another shape found in the file
    // is kept as it was and written back untouched.
    using Value = UserDefaultsFile::Value;

    static constexpr qint64 maxFileSize = 16 * 1024 * 1024;

    explicit UserDefaults(QString filePath, QObject* parent = nullptr);

    // The standard store: $XDG_CONFIG_HOME/BrimlowDesktop/defaults.json (~/.config when unset).
    static UserDefaults& standard();
    static QString standardFilePath();

    QString filePath() const { return m_filePath; }

    std::optional<Value> object(const QString& key) const;
    bool contains(const QString& key) const { return object(key).has_value(); }

    // Boolean reading: absent false; numbers true when not zero; strings true for
    // "true"/"yes" (any case) or a non-zero number; everything else false.
    bool boolValue(const QString& key) const;
    // The value only when it is stored as that kind.
    std::optional<bool> boolObject(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    // Numbers that convert exactly: any number to double; an integer, or a double with
    // no fraction that fits, to an integer. Booleans and strings do not convert.
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<qint64> integerValue(const QString& key) const;

    void setBool(const QString& key, bool value) { set(key, value); }
    void setInteger(const QString& key, qint64 value) { set(key, value); }
    void setDouble(const QString& key, double value) { set(key, value); }
    void setString(const QString& key, const QString& value) { set(key, value); }
    void setData(const QString& key, const QByteArray& value) { set(key, value); }
    void set(const QString& key, Value value);
    void remove(const QString& key);

    // Whether the most recent write reached the disk (the value is kept in memory either way).
    bool lastWriteSucceeded() const;
    // Why the most recent write did not reach the disk; empty after one that did.
    QString lastWriteProblem() const;

    // The JSON text of the store as it is written to disk.
    QByteArray serialized() const;

    // Takes in what another process wrote to the file; the watcher calls it on every change.
    // An unreadable or corrupt file changes nothing in memory.
    void reload();

Q_SIGNALS:
    // Keys whose values changed in the file under the store (added, changed or removed);
    // the store already holds the new values.
    void valuesChangedOutside(const QStringList& keys);
    // A set or remove could not reach the disk: the value holds in memory only. Emitted on
    // the thread of the change.
    void writeFailed(const QString& problem);

private:
    using Values = UserDefaultsFile::Values;
    enum class FileState { absent, readable, unreadable, corrupt };
    struct FileContents {
        FileState state = FileState::absent;
        Values values;
        QString problem;
    };

    FileContents readFile() const;
    // The value only when it is stored as a T.
    template <typename T> std::optional<T> stored(const QString& key) const;
    // Sets (or with none removes) one key and writes the file; returns the other keys that
    // the re-read found changed outside.
    QStringList change(const QString& key, const std::optional<Value>& value);
    QStringList adopt(Values values);
    // Emits what set() and remove() have to tell after a change.
    void announce(const QStringList& changedOutside);
    void watch();

    QString m_filePath;
    mutable std::mutex m_mutex;
    Values m_values;
    bool m_lastWriteSucceeded = true;
    QString m_lastWriteProblem;
    QFileSystemWatcher* m_watcher = nullptr;
};
