/*
 * Converts between the text of the defaults file and a map of typed values. parse drops a UTF-8
 * byte order mark and hands the text to TopLevelReader, which walks the top-level object itself.
 * It finds each value's extent with rawValue and lets Qt parse that extent inside brackets.
 * Numbers take their kind from their text, bytes travel as a one-member "$data" object, and a
 * value holding an out-of-range number is kept as raw text. serialized writes keys in map order,
 * one per line, in forms that read back as the same kind.
 */
#include "base/UserDefaultsFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr auto kDataMember = "$data";

UserDefaultsFile::Value valueFromJson(const QJsonValue& json)
{
    if (json.isObject()) {
        const QJsonObject o = json.toObject();
        // Only an object whose single member is a valid base64 string becomes bytes; anything else
        // stays a JSON object.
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
    // Null, arrays, other objects and nested numbers stay as the QJsonValue itself.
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

    std::optional<std::map<QString, UserDefaultsFile::Value>> read()
    {
        std::map<QString, UserDefaultsFile::Value> values;
        skipSpace();
        if (!consume('{'))
            return std::nullopt;
        skipSpace();
        // "{}" is a valid, empty file.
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
            // A key given twice keeps its last value.
            values[*key] = *value;
            skipSpace();
            if (consume(','))
                continue;
            if (consume('}'))
                return finish(values);
            // Anything else fails the file; {"a": 1,} fails on the missing key after the comma.
            return std::nullopt;
        }
    }

private:
    std::optional<std::map<QString, UserDefaultsFile::Value>> finish(std::map<QString, UserDefaultsFile::Value>& values)
    {
        skipSpace();
        // Text after the closing brace, other than whitespace, fails the file.
        if (m_pos != m_text.size())
            return std::nullopt;
        return std::move(values);
    }

    void skipSpace()
    {
        // The cast keeps bytes above 127 from reaching isspace as negative values.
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
        // A string or container ends the scan right after its closing character. A scalar such as
        // 12 or true runs until a comma or closing bracket at depth 0, which is left for the
        // caller. {"x":[1,2]}, "k" stops after the final brace.
        const qsizetype start = m_pos;
        int depth = 0;
        bool inString = false;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (inString) {
                // A backslash skips the character after it, so an escaped quote does not end the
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
            if (depth == 0 && !inString && (c == '"' || c == '}' || c == ']'))
                break;
        }
        // An unclosed string or container, or no text at all, fails.
        if (inString || depth != 0 || m_pos == start)
            return std::nullopt;
        // Trimming drops whitespace that a scalar carried up to the comma.
        return m_text.mid(start, m_pos - start).trimmed();
    }

    std::optional<QJsonValue> parsed(const QByteArray& raw)
    {
        QJsonParseError error;
        // The brackets let Qt accept a bare scalar, and the result must hold exactly one element.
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
        // parsed resolves the key's escapes, and a key must be a JSON string.
        if (!json || !json->isString())
            return std::nullopt;
        return json->toString();
    }

    // A number beyond a double's range (1e999, 1e-999) is well-formed JSON that no reader
    // can use, and Qt's parser refuses it. The value holding it (the number itself, or a
    // list or object with it inside) becomes unusable on its own and is kept as it stood,
    // instead of failing the whole file. Anything else malformed still fails the file.
    static std::optional<UserDefaultsFile::Value> unrepresentableNumber(const QByteArray& raw)
    {
        static const QRegularExpression number(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][+-]?[0-9]+)?$"));
        // neutral is raw with every number replaced by 0 and strings copied as they are, so Qt can
        // check the rest of the structure.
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
            // The quote itself is copied by the branch below.
            if (c == '"')
                inString = true;
            if (c != '-' && !std::isdigit(static_cast<unsigned char>(c))) {
                neutral += c;
                continue;
            }
            qsizetype end = i;
            // The '\0' check matters because strchr also finds the string's terminator.
            while (end < raw.size() && raw[end] != '\0' && std::strchr("+-.0123456789eE", raw[end]))
                ++end;
            const QByteArray token = raw.mid(i, end - i);
            // A token that is no JSON number, such as 01 or 1., fails the value and so the file.
            if (!number.match(QString::fromLatin1(token)).hasMatch())
                return std::nullopt;
            errno = 0;
            const double value = std::strtod(token.constData(), nullptr);
            // Infinity marks overflow such as 1e999, and ERANGE with 0 marks underflow such as
            // 1e-999.
            if (std::isinf(value) || (errno == ERANGE && value == 0.0))
                outOfRange = true;
            neutral += '0';
            i = end - 1;
        }
        // Without an out-of-range number the Qt failure had another cause, and the file fails.
        if (!outOfRange)
            return std::nullopt;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson("[" + neutral + "]", &error);
        if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
            return std::nullopt;
        // Kept as raw text and written back unchanged by jsonText.
        return UserDefaultsFile::UnrepresentableNumber { raw };
    }

    std::optional<UserDefaultsFile::Value> valueToken()
    {
        const auto raw = rawValue();
        if (!raw)
            return std::nullopt;
        const auto json = parsed(*raw);
        if (!json)
            return unrepresentableNumber(*raw);
        if (json->isDouble()) {
            // 5 becomes qint64 5, while 5.0 or 5e0 becomes a double. 9223372036854775808 has no
            // fraction but overflows toLongLong, so it becomes a double.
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

    // Held by reference: the reader is used only while parse's text is alive.
    const QByteArray& m_text;
    qsizetype m_pos = 0;
};

QByteArray jsonString(const QString& s)
{
    // Qt escapes the string inside a one-element array and the brackets are cut off, so a"b gives
    // "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray { s }).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray jsonDouble(double d)
{
    // Infinity and NaN have no JSON form and are written as null, which the store reads back as
    // absent.
    if (!std::isfinite(d))
        return "null";
    // 17 significant digits bring any double back exactly. 5.0 prints as 5 and gets ".0", while
    // 1e+20 already carries an exponent.
    QByteArray text = QByteArray::number(d, 'g', 17);
    // Keep a fraction or exponent so the value reads back as a double.
    if (!text.contains('.') && !text.contains('e'))
        text += ".0";
    return text;
}

QByteArray jsonText(const UserDefaultsFile::Value& value)
{
    return std::visit(
        [](const auto& v) -> QByteArray {
            using T = std::decay_t<decltype(v)>;
            // Each alternative gets a form that parse reads back as the same kind, with bytes as
            // the "$data" object that valueFromJson recognises.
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
            else if constexpr (std::is_same_v<T, UserDefaultsFile::UnrepresentableNumber>)
                return v.text;
            else {
                // Remaining JSON values go through Qt, compact, with the array brackets cut off.
                const QByteArray array = QJsonDocument(QJsonArray { v }).toJson(QJsonDocument::Compact);
                return array.mid(1, array.size() - 2);
            }
        },
        value);
}

} // namespace

std::optional<UserDefaultsFile::Values> UserDefaultsFile::parse(QByteArray text)
{
    // Drops a UTF-8 byte order mark, which some editors add, so that it does not make the file
    // corrupt.
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    return TopLevelReader(text).read();
}

QByteArray UserDefaultsFile::serialized(const Values& values)
{
    QByteArray text = "{";
    bool first = true;
    for (const auto& [key, value] : values) {
        // {a: 1} is written as "{", a newline, four spaces, "a": 1, a newline and "}". An empty
        // map gives "{}" alone.
        text += first ? "\n    " : ",\n    ";
        first = false;
        text += jsonString(key) + ": " + jsonText(value);
    }
    text += first ? "}\n" : "\n}\n";
    return text;
}
