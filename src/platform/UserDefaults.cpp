/*
 * Keeps the settings map in memory and mirrors it to a JSON file. The constructor parses the file
 * once with TopLevelReader, the typed getters read through object() under the mutex, and each set
 * or remove rewrites the whole file through writeLocked while still holding the lock. Values
 * round-trip by kind: integers stay integers, doubles keep a fraction or exponent, byte arrays
 * travel as a one-member {"$data": base64} object, and any other JSON is stored as a QJsonValue
 * and written back as it was. An unreadable or unparsable file marks the store, so the next write
 * first renames that file aside.
 */
#include "platform/UserDefaults.h"

#include "platform/SystemLog.h"
#include "platform/XdgPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <cctype>
#include <cmath>
#include <limits>

namespace {

// Sole member name of the object that encodes a QByteArray; jsonText writes it and valueFromJson
// reads it.
constexpr auto kDataMember = "$data";

// A one-member object whose $data string is valid base64 becomes bytes, and booleans and strings
// become their own kinds. Anything else stays a QJsonValue, including an object whose $data fails
// to decode.
UserDefaults::Value valueFromJson(const QJsonValue& json)
{
    if (json.isObject()) {
        const QJsonObject o = json.toObject();
        if (o.size() == 1 && o.value(kDataMember).isString()) {
            // AbortOnBase64DecodingErrors turns malformed base64 into a failed result instead of
            // partial bytes, so such an object is kept as plain JSON.
            const auto decoded = QByteArray::fromBase64Encoding(o.value(kDataMember).toString().toLatin1(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (decoded)
                return *decoded;
        }
    }
    if (json.isBool())
        return json.toBool();
    if (json.isString())
        return json.toString();
    return json;
}

// Reads the top-level object of defaults.json. Qt's JSON reader folds 5.0 into an
// integer, so numbers are classified from their text here: a fraction or exponent
// makes a double. Nested values go through Qt.
class TopLevelReader {
public:
    explicit TopLevelReader(const QByteArray& text) : m_text(text) {}

    // Accepts exactly one object with string keys; an empty object gives an empty map. A duplicate
    // key keeps its last value, and a trailing comma, a missing colon or any value Qt cannot parse
    // makes the whole read fail.
    std::optional<std::map<QString, UserDefaults::Value>> read()
    {
        std::map<QString, UserDefaults::Value> values;
        skipSpace();
        if (!consume('{'))
            return std::nullopt;
        skipSpace();
        if (consume('}'))
            return finish(values);
        while (true) {
            skipSpace();
            const auto key = stringToken();
            if (!key)
                return std::nullopt;
            skipSpace();
            if (!consume(':'))
                return std::nullopt;
            skipSpace();
            const auto value = valueToken();
            if (!value)
                return std::nullopt;
            values[*key] = *value;
            skipSpace();
            if (consume(','))
                continue;
            if (consume('}'))
                return finish(values);
            return std::nullopt;
        }
    }

private:
    // Fails when anything but whitespace follows the closing brace, e.g. `{} x`.
    std::optional<std::map<QString, UserDefaults::Value>> finish(std::map<QString, UserDefaults::Value>& values)
    {
        skipSpace();
        if (m_pos != m_text.size())
            return std::nullopt;
        return std::move(values);
    }

    void skipSpace()
    {
        // The cast keeps bytes above 127 from reaching std::isspace as negative values, which it
        // does not accept.
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
    }

    bool consume(char c)
    {
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // The extent of one JSON value starting at m_pos, strings and nesting respected.
    std::optional<QByteArray> rawValue()
    {
        const qsizetype start = m_pos;
        int depth = 0;
        bool inString = false;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (inString) {
                // A backslash skips the escaped character, so an escaped quote does not end the
                // string.
                if (c == '\\')
                    ++m_pos;
                else if (c == '"')
                    inString = false;
            } else if (c == '"') {
                inString = true;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (depth == 0)
                    break;
                --depth;
            } else if (c == ',' && depth == 0) {
                break;
            }
            ++m_pos;
            // Stops right after a closing quote or bracket at depth zero, so what follows, such as
            // the colon after a key, is left for the caller.
            if (depth == 0 && !inString && (c == '"' || c == '}' || c == ']'))
                break;
        }
        // An unterminated string, unbalanced brackets or an empty extent, such as a value missing
        // before a comma, count as malformed.
        if (inString || depth != 0 || m_pos == start)
            return std::nullopt;
        return m_text.mid(start, m_pos - start).trimmed();
    }

    std::optional<QJsonValue> parsed(const QByteArray& raw)
    {
        QJsonParseError error;
        // Wrapping the text in brackets lets QJsonDocument, which holds only an array or an
        // object, parse a bare number, string or literal.
        const QJsonDocument doc = QJsonDocument::fromJson("[" + raw + "]", &error);
        if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
            return std::nullopt;
        return doc.array().at(0);
    }

    std::optional<QString> stringToken()
    {
        // Keys must start with a quote; their escapes are decoded by Qt's parser.
        if (m_pos >= m_text.size() || m_text[m_pos] != '"')
            return std::nullopt;
        const auto raw = rawValue();
        if (!raw)
            return std::nullopt;
        const auto json = parsed(*raw);
        if (!json || !json->isString())
            return std::nullopt;
        return json->toString();
    }

    std::optional<UserDefaults::Value> valueToken()
    {
        const auto raw = rawValue();
        if (!raw)
            return std::nullopt;
        const auto json = parsed(*raw);
        if (!json)
            return std::nullopt;
        if (json->isDouble()) {
            // Qt reports every number as a double, so the raw text decides. `5` becomes qint64 5,
            // while `5.0` or `5e0` becomes the double 5. `100000000000000000000` overflows
            // toLongLong and falls back to a double.
            const bool integral = !raw->contains('.') && !raw->contains('e') && !raw->contains('E');
            if (integral) {
                bool ok = false;
                const qint64 i = raw->toLongLong(&ok);
                if (ok)
                    return i;
            }
            return json->toDouble();
        }
        return valueFromJson(*json);
    }

    const QByteArray& m_text;
    qsizetype m_pos = 0;
};

// Uses Qt's own escaping by serializing a one-element array and stripping the brackets, so the
// string a"b yields `"a\"b"`, quotes included.
QByteArray jsonString(const QString& s)
{
    const QByteArray array = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray jsonDouble(double d)
{
    // JSON has no NaN or infinity, so these are written as null, which reads back as an absent
    // key.
    if (!std::isfinite(d))
        return "null";
    // Seventeen significant digits make any double read back to the same value. For example, 5.0
    // prints as `5` and becomes `5.0` below.
    QByteArray text = QByteArray::number(d, 'g', 17);
    // Keep a fraction or exponent so the value reads back as a double.
    if (!text.contains('.') && !text.contains('e'))
        text += ".0";
    return text;
}

QByteArray jsonText(const UserDefaults::Value& value)
{
    // Writes each kind in a form that TopLevelReader and valueFromJson read back as the same kind.
    return std::visit(
        [](const auto& v) -> QByteArray {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>)
                return v ? "true" : "false";
            else if constexpr (std::is_same_v<T, qint64>)
                return QByteArray::number(v);
            else if constexpr (std::is_same_v<T, double>)
                return jsonDouble(v);
            else if constexpr (std::is_same_v<T, QString>)
                return jsonString(v);
            else if constexpr (std::is_same_v<T, QByteArray>)
                return "{\"$data\": \"" + v.toBase64() + "\"}";
            else {
                // Covers a QJsonValue of any shape, such as a nested array, or a null kept from
                // the file, which becomes `null`.
                const QByteArray array = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
                return array.mid(1, array.size() - 2);
            }
        },
        value);
}

} // namespace

UserDefaults::UserDefaults(QString filePath) : m_filePath(std::move(filePath))
{
    // Runs before the object can be shared, so it takes no lock.
    load();
}

QString UserDefaults::standardFilePath()
{
    return XdgPaths::configHome() + QStringLiteral("/BrimlowDesktop/defaults.json");
}

UserDefaults& UserDefaults::standard()
{
    // Built once on the first call, using C++'s thread-safe initialization of a local static; the
    // file is loaded at that moment.
    static UserDefaults defaults(standardFilePath());
    return defaults;
}

void UserDefaults::load()
{
    QFile file(m_filePath);
    // A missing file leaves the store empty and unmarked, so the first write simply creates it.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        // Unreadable is not corrupt: keep it where it is and never overwrite it blindly.
        m_corruptFilePending = true;
        SystemLog::line(QStringLiteral("UserDefaults: cannot read %1: %2").arg(m_filePath, file.errorString()));
        return;
    }
    const QByteArray text = file.readAll();
    // The text outlives the reader, which keeps only a reference to it.
    auto values = TopLevelReader(text).read();
    // Nothing from an unparsable file is kept; every key reads as absent until it is set again.
    if (!values) {
        m_corruptFilePending = true;
        SystemLog::line(QStringLiteral("UserDefaults: %1 is not a settings file; using defaults").arg(m_filePath));
        return;
    }
    m_values = std::move(*values);
}

std::optional<UserDefaults::Value> UserDefaults::object(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    // A null stored as a QJsonValue counts as absent, so contains() is false for it too.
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
        // Example: `  YES ` becomes `yes` and is true, and `0.5` parses as a non-zero number and
        // is true. `no` and `abc` give false.
        const QString t = s->trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("yes"))
            return true;
        bool ok = false;
        const double number = t.toDouble(&ok);
        return ok && number != 0.0;
    }
    // Byte arrays and other JSON values read as false.
    return false;
}

std::optional<bool> UserDefaults::boolObject(const QString& key) const
{
    const auto v = object(key);
    // No conversion here: an integer 1 stored under the key gives an empty optional, though
    // boolValue reads it as true.
    if (v)
        if (const auto* b = std::get_if<bool>(&*v))
            return *b;
    return std::nullopt;
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    const auto v = object(key);
    if (v)
        if (const auto* s = std::get_if<QString>(&*v))
            return *s;
    return std::nullopt;
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    const auto v = object(key);
    if (v)
        if (const auto* d = std::get_if<QByteArray>(&*v))
            return *d;
    return std::nullopt;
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
        // As a double the literal is 2^63, so the range from -2^63 up to just below 2^63 is what
        // fits in qint64. For example, 3.0 gives 3, while 3.5, 1e19 and infinity give nothing.
        constexpr double limit = 9223372036854775807.0;
        if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -limit && *d < limit)
            return qint64(*d);
    }
    return std::nullopt;
}

void UserDefaults::set(const QString& key, Value value)
{
    std::lock_guard lock(m_mutex);
    // The value stays in memory even when the write below fails; lastWriteSucceeded() reports the
    // outcome.
    m_values[key] = std::move(value);
    // The whole file is rewritten while the lock is held, so writes never interleave and readers
    // wait for the disk.
    writeLocked();
}

void UserDefaults::remove(const QString& key)
{
    std::lock_guard lock(m_mutex);
    // Erasing an absent key still rewrites the file.
    m_values.erase(key);
    writeLocked();
}

bool UserDefaults::lastWriteSucceeded() const
{
    std::lock_guard lock(m_mutex);
    return m_lastWriteSucceeded;
}

QByteArray UserDefaults::serialized() const
{
    std::lock_guard lock(m_mutex);
    return serializedLocked();
}

QByteArray UserDefaults::serializedLocked() const
{
    // Keys come out in std::map order, one per line, each indented by four spaces. An empty store
    // gives `{}` plus a newline. A store holding a = 1 gives three lines: `{`, `    "a": 1` and
    // `}`.
    QByteArray text = "{";
    bool first = true;
    for (const auto& [key, value] : m_values) {
        text += first ? "\n    " : ",\n    ";
        first = false;
        text += jsonString(key) + ": " + jsonText(value);
    }
    text += first ? "}\n" : "\n}\n";
    return text;
}

void UserDefaults::writeLocked()
{
    // Cleared first, so each early return below leaves the failure recorded.
    m_lastWriteSucceeded = false;
    const QFileInfo info(m_filePath);
    if (!QDir().mkpath(info.absolutePath())) {
        SystemLog::line(QStringLiteral("UserDefaults: cannot create %1; settings are kept for this session only")
                            .arg(info.absolutePath()));
        return;
    }
    // The file that failed to load is renamed to a timestamped `.corrupt-` name before anything
    // replaces it. If the rename fails, nothing is written and the flag stays set, so the next
    // write tries again.
    if (m_corruptFilePending) {
        const QString aside = m_filePath + QStringLiteral(".corrupt-")
            + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        // If the file has disappeared meanwhile there is nothing to keep, so the flag is simply
        // cleared.
        if (QFile::exists(m_filePath) && !QFile::rename(m_filePath, aside)) {
            SystemLog::line(QStringLiteral("UserDefaults: cannot move %1 aside; not overwriting it").arg(m_filePath));
            return;
        }
        m_corruptFilePending = false;
    }
    // QSaveFile writes to a temporary file and only commit() replaces the target, so a failure at
    // any step leaves the old file whole.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(serializedLocked()) < 0 || !file.commit()) {
        SystemLog::line(QStringLiteral("UserDefaults: cannot write %1: %2").arg(m_filePath, file.errorString()));
        return;
    }
    m_lastWriteSucceeded = true;
}
