#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <map>
#include <optional>
#include <variant>

// The text of defaults.json: one JSON object whose members are the stored values. Numbers
// keep their kind from their text (5.0 stays a double, 5 an integer), data is stored as
// {"$data": "<base64>"}, and values of any other shape are kept to be written back as
// they stood.
namespace UserDefaultsFile {

// A value that is, or holds, a number a double cannot hold (1e999): unusable, so every
// typed reader ignores it, but written back as it stood.
struct UnrepresentableNumber {
    QByteArray text;
    bool operator==(const UnrepresentableNumber&) const = default;
};

// Kinds of value the store keeps. A JSON value of another shape is kept as a QJsonValue.
using Value = std::variant<bool, qint64, double, QString, QByteArray, QJsonValue, UnrepresentableNumber>;
using Values = std::map<QString, Value>;

// The values of a file's text (a UTF-8 byte-order mark is allowed); nothing when the text
// is not one well-formed object. Of a key given twice, the last value counts.
std::optional<Values> parse(QByteArray text);
// The text written to disk: one member a line, keys in order.
QByteArray serialized(const Values& values);

} // namespace UserDefaultsFile
