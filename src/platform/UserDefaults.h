#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <map>
#include <mutex>
#include <optional>
#include <variant>

// The application's key-value store of settings, persisted as one JSON object in
// defaults.json. Every set is written through at once and atomically, so a crash never
// leaves a torn file; a file that cannot be parsed is kept aside, never overwritten.
class UserDefaults {
public:
    // Kinds of value the store keeps. A JSON value of another shape found in the file
    // is kept as it was and written back untouched.
    using Value = std::variant<bool, qint64, double, QString, QByteArray, QJsonValue>;

    explicit UserDefaults(QString filePath);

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

    // The JSON text of the store as it is written to disk.
    QByteArray serialized() const;

private:
    void load();
    void writeLocked();
    QByteArray serializedLocked() const;

    QString m_filePath;
    mutable std::mutex m_mutex;
    std::map<QString, Value> m_values;
    bool m_corruptFilePending = false;
    bool m_lastWriteSucceeded = true;
};
