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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr auto kDataMember = "$data";

UserDefaults::Value valueFromJson(const QJsonValue& json)
{
    if (json.isObject()) {
        const QJsonObject o = json.toObject();
        if (o.size() == 1 && o.value(kDataMember).isString()) {
            const auto decoded = QByteArray::fromBase64Encoding(
                o.value(kDataMember).toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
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
    explicit TopLevelReader(const QByteArray& text)
        : m_text(text)
    {
    }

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
    std::optional<std::map<QString, UserDefaults::Value>> finish(std::map<QString, UserDefaults::Value>& values)
    {
        skipSpace();
        if (m_pos != m_text.size())
            return std::nullopt;
        return std::move(values);
    }

    void skipSpace()
    {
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
            if (depth == 0 && !inString && (c == '"' || c == '}' || c == ']'))
                break;
        }
        if (inString || depth != 0 || m_pos == start)
            return std::nullopt;
        return m_text.mid(start, m_pos - start).trimmed();
    }

    std::optional<QJsonValue> parsed(const QByteArray& raw)
    {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson("[" + raw + "]", &error);
        if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
            return std::nullopt;
        return doc.array().at(0);
    }

    std::optional<QString> stringToken()
    {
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

    // A number beyond a double's range (1e999, 1e-999) is well-formed JSON that no reader
    // can use, and Qt's parser refuses it. The value holding it (the number itself, or a
    // list or object with it inside) becomes unusable on its own and is kept as it stood,
    // instead of failing the whole file. Anything else malformed still fails the file.
    static std::optional<UserDefaults::Value> unrepresentableNumber(const QByteArray& raw)
    {
        static const QRegularExpression number(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][+-]?[0-9]+)?$"));
        QByteArray neutral;
        bool outOfRange = false;
        bool inString = false;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const char c = raw[i];
            if (inString) {
                neutral += c;
                if (c == '\\' && i + 1 < raw.size())
                    neutral += raw[++i];
                else if (c == '"')
                    inString = false;
                continue;
            }
            if (c == '"')
                inString = true;
            if (c != '-' && !std::isdigit(static_cast<unsigned char>(c))) {
                neutral += c;
                continue;
            }
            qsizetype end = i;
            while (end < raw.size() && raw[end] != '\0' && std::strchr("+-.0123456789eE", raw[end]))
                ++end;
            const QByteArray token = raw.mid(i, end - i);
            if (!number.match(QString::fromLatin1(token)).hasMatch())
                return std::nullopt;
            errno = 0;
            const double value = std::strtod(token.constData(), nullptr);
            if (std::isinf(value) || (errno == ERANGE && value == 0.0))
                outOfRange = true;
            neutral += '0';
            i = end - 1;
        }
        if (!outOfRange)
            return std::nullopt;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson("[" + neutral + "]", &error);
        if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
            return std::nullopt;
        return UserDefaults::UnrepresentableNumber { raw };
    }

    std::optional<UserDefaults::Value> valueToken()
    {
        const auto raw = rawValue();
        if (!raw)
            return std::nullopt;
        const auto json = parsed(*raw);
        if (!json)
            return unrepresentableNumber(*raw);
        if (json->isDouble()) {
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

QByteArray jsonString(const QString& s)
{
    const QByteArray array = QJsonDocument(QJsonArray { s }).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray jsonDouble(double d)
{
    if (!std::isfinite(d))
        return "null";
    QByteArray text = QByteArray::number(d, 'g', 17);
    // Keep a fraction or exponent so the value reads back as a double.
    if (!text.contains('.') && !text.contains('e'))
        text += ".0";
    return text;
}

QByteArray jsonText(const UserDefaults::Value& value)
{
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
            else if constexpr (std::is_same_v<T, UserDefaults::UnrepresentableNumber>)
                return v.text;
            else {
                const QByteArray array = QJsonDocument(QJsonArray { v }).toJson(QJsonDocument::Compact);
                return array.mid(1, array.size() - 2);
            }
        },
        value);
}

} // namespace

UserDefaults::UserDefaults(QString filePath, QObject* parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
{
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
        text.resize(qsizetype(info.st_size));
        qsizetype filled = 0;
        while (true) {
            if (filled == text.size()) {
                // The file may have grown since fstat; read on up to the limit.
                if (text.size() > maxFileSize) {
                    problem = QStringLiteral("larger than %1 bytes").arg(maxFileSize);
                    break;
                }
                text.resize(std::min<qsizetype>(text.size() + 4096, maxFileSize + 1));
            }
            const ssize_t got = ::read(fd, text.data() + filled, size_t(text.size() - filled));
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
        text.truncate(filled);
    }
    ::close(fd);
    if (!problem.isEmpty())
        return unreadable(problem);

    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    auto values = TopLevelReader(text).read();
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
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(this);
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &UserDefaults::reload);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &UserDefaults::reload);
    }
    // The folder shows a replacement by rename, the file an edit in place; a replaced file
    // drops out of the watch list and is added again here.
    const QFileInfo info(m_filePath);
    if (!m_watcher->directories().contains(info.absolutePath()) && info.dir().exists())
        m_watcher->addPath(info.absolutePath());
    if (!m_watcher->files().contains(m_filePath) && info.exists())
        m_watcher->addPath(m_filePath);
}

void UserDefaults::reload()
{
    QStringList changed;
    {
        std::lock_guard lock(m_mutex);
        FileContents contents = readFile();
        if (contents.state == FileState::readable)
            changed = adopt(std::move(contents.values));
    }
    watch();
    if (!changed.isEmpty())
        Q_EMIT valuesChangedOutside(changed);
}

QStringList UserDefaults::adopt(Values values)
{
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

std::optional<bool> UserDefaults::boolObject(const QString& key) const
{
    const auto v = object(key);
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
        constexpr double limit = 9223372036854775807.0;
        if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -limit && *d < limit)
            return qint64(*d);
    }
    return std::nullopt;
}

void UserDefaults::set(const QString& key, Value value)
{
    const QStringList changed = change(key, std::move(value));
    watch();
    if (!changed.isEmpty())
        Q_EMIT valuesChangedOutside(changed);
}

void UserDefaults::remove(const QString& key)
{
    const QStringList changed = change(key, std::nullopt);
    watch();
    if (!changed.isEmpty())
        Q_EMIT valuesChangedOutside(changed);
}

QStringList UserDefaults::change(const QString& key, const std::optional<Value>& value)
{
    QStringList changedOutside;
    std::lock_guard lock(m_mutex);
    const auto apply = [&](Values& values) {
        if (value)
            values[key] = *value;
        else
            values.erase(key);
    };
    apply(m_values);
    m_lastWriteSucceeded = false;

    const QFileInfo info(m_filePath);
    if (!QDir().mkpath(info.absolutePath())) {
        SystemLog::line(QStringLiteral("UserDefaults: cannot create %1; settings are kept for this session only")
                            .arg(info.absolutePath()));
        return changedOutside;
    }

    // Write over what is on disk now, not over what was read at start: another process's
    // keys stay as it left them.
    FileContents onDisk = readFile();
    switch (onDisk.state) {
    case FileState::unreadable:
        SystemLog::line(QStringLiteral("UserDefaults: cannot read %1 (%2); not overwriting it, settings are kept "
                                       "for this session only")
                            .arg(m_filePath, onDisk.problem));
        return changedOutside;
    case FileState::corrupt: {
        const QString aside = m_filePath + QStringLiteral(".corrupt-")
            + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        if (!QFile::rename(m_filePath, aside)) {
            SystemLog::line(QStringLiteral("UserDefaults: cannot move %1 aside; not overwriting it").arg(m_filePath));
            return changedOutside;
        }
        SystemLog::line(QStringLiteral("UserDefaults: %1 could not be parsed; kept as %2").arg(m_filePath, aside));
        break;
    }
    case FileState::readable: {
        Values merged = std::move(onDisk.values);
        apply(merged);
        changedOutside = adopt(std::move(merged));
        changedOutside.removeAll(key);
        break;
    }
    case FileState::absent:
        break;
    }

    try {
        AtomicFile::write(m_filePath, serializedLocked(m_values));
        m_lastWriteSucceeded = true;
    } catch (const AppError& error) {
        SystemLog::line(QStringLiteral("UserDefaults: cannot write %1: %2; settings are kept for this session only")
                            .arg(m_filePath, error.localizedDescription()));
    }
    return changedOutside;
}

bool UserDefaults::lastWriteSucceeded() const
{
    std::lock_guard lock(m_mutex);
    return m_lastWriteSucceeded;
}

QByteArray UserDefaults::serialized() const
{
    std::lock_guard lock(m_mutex);
    return serializedLocked(m_values);
}

QByteArray UserDefaults::serializedLocked(const Values& values) const
{
    QByteArray text = "{";
    bool first = true;
    for (const auto& [key, value] : values) {
        text += first ? "\n    " : ",\n    ";
        first = false;
        text += jsonString(key) + ": " + jsonText(value);
    }
    text += first ? "}\n" : "\n}\n";
    return text;
}
