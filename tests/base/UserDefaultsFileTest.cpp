/*
 * Checks UserDefaultsFile::parse and serialized, which read a settings file holding one JSON
 * object into Values and write it back. Each value keeps the kind its text shows. Integers that
 * fit qint64 stay integers, numbers with a point or exponent become doubles, and {"$data": base64}
 * becomes bytes. Other shapes become QJsonValue, and numbers beyond double range become
 * UnrepresentableNumber holding their text. Malformed text, or anything but one object, gives
 * nullopt rather than partial values, and a round trip reproduces the same Values.
 */
#include "base/UserDefaultsFile.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <limits>

using Value = UserDefaultsFile::Value;
using Values = UserDefaultsFile::Values;
using UserDefaultsFile::parse;
using UserDefaultsFile::serialized;

namespace {

// Gives JSON shapes an explicit Value, so the case initializers pick the QJsonValue alternative.
Value json(const QJsonValue& value)
{
    return value;
}

Value unusable(const char* text)
{
    return UserDefaultsFile::UnrepresentableNumber { text };
}

// Prints the parsed values back as text for a failure message, or says that the text was refused.
QString describe(const std::optional<Values>& values)
{
    if (!values)
        return QStringLiteral("(not a settings file)");
    return QString::fromUtf8(serialized(*values));
}

} // namespace

TEST(UserDefaultsFile, ValuesKeepTheKindTheirTextShows)
{
    // An integer one past qint64's maximum becomes a double, while a number beyond double range,
    // or below its smallest subnormal, is kept as its text.
    const struct {
        const char* name;
        QByteArray text;
        Value expected;
    } cases[] = {
        { "true", "true", true },
        { "false", "false", false },
        { "integer", "42", qint64(42) },
        { "negative zero", "-0", qint64(0) },
        { "whole double", "5.0", 5.0 },
        { "exponent", "1e3", 1000.0 },
        { "largest integer", "9223372036854775807", std::numeric_limits<qint64>::max() },
        { "smallest integer", "-9223372036854775808", std::numeric_limits<qint64>::min() },
        { "beyond an integer", "9223372036854775808", 9223372036854775808.0 },
        { "largest double", "1.7976931348623157e308", std::numeric_limits<double>::max() },
        { "smallest subnormal", "4.9406564584124654e-324", std::numeric_limits<double>::denorm_min() },
        // Lenient forms a hand edit may leave: read, rather than setting the whole file aside.
        { "bare fraction", ".5", 0.5 },
        { "bare point", "1.", 1.0 },
        { "beyond a double", "1e309", unusable("1e309") },
        { "below a double", "-1e-400", unusable("-1e-400") },
        { "string with escapes", R"("a\"b\\c\u00e9\n")", QString::fromUtf8("a\"b\\c\u00e9\n") },
        { "UTF-8 string", "\"Bilder \xC3\xBC \xF0\x9F\x98\x80\"",
            QString::fromUtf8("Bilder \xC3\xBC \xF0\x9F\x98\x80") },
        { "data", R"({"$data": "AAF7fQ=="})", QByteArray("\x00\x01{}", 4) },
        { "data with another member", R"({"$data": "AA==", "x": 1})",
            json(QJsonObject { { "$data", "AA==" }, { "x", 1 } }) },
        { "data that is not base64", R"({"$data": "!!"})", json(QJsonObject { { "$data", "!!" } }) },
        { "list", R"([1, "two", null])", json(QJsonArray { 1, "two", QJsonValue::Null }) },
        { "null", "null", json(QJsonValue::Null) },
    };
    // Each value is wrapped as the only member of an object, since parse takes only a whole
    // object.
    for (const auto& c : cases) {
        const auto values = parse("{\"key\": " + c.text + "}");
        ASSERT_TRUE(values) << c.name;
        ASSERT_EQ(values->size(), 1u) << c.name;
        EXPECT_TRUE(values->at("key") == c.expected) << c.name << ": " << qPrintable(describe(values));
    }
}

TEST(UserDefaultsFile, TextThatIsNotOneObjectIsRefused)
{
    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        { "empty", "" },
        { "only space", " \n" },
        { "a list", "[1]" },
        { "truncated after the brace", "{" },
        { "truncated after a value", R"({"a": 1)" },
        { "truncated inside a string", R"({"a": "jp)" },
        { "truncated inside a list", R"({"a": [1, 2)" },
        { "trailing comma", R"({"a": 1,})" },
        { "missing colon", R"({"a" 1})" },
        { "unquoted key", "{a: 1}" },
        { "two values", R"({"a": 1 2})" },
        { "text after the object", R"({"a": 1} x)" },
        { "a second object", R"({"a": 1}{"b": 2})" },
        { "mismatched brackets", R"({"a": [1}, "b": 2})" },
        { "bare word", R"({"a": tru})" },
        { "leading zero", R"({"a": 01})" },
        { "plus sign", R"({"a": +1})" },
        { "NaN", R"({"a": NaN})" },
        { "out of range and malformed", R"({"a": [1e5e999]})" },
        { "invalid UTF-8 in a string", "{\"a\": \"\xFF\xFE\"}" },
        { "invalid UTF-8 in a key", "{\"\xC3\": 1}" },
        { "overlong UTF-8", "{\"a\": \"\xC0\xAF\"}" },
        { "NUL outside a string", QByteArray("{\"a\": 1\0}", 9) },
    };
    // Every case, including each truncation and the stray NUL, must refuse the whole text rather
    // than return what was read so far.
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.text), std::nullopt) << c.name;
}

TEST(UserDefaultsFile, ALaterDuplicateKeyWinsAndSpaceAndMarkAreAllowed)
{
    // Starts with a UTF-8 byte-order mark and mixes spaces, tabs and CR LF; the second "a"
    // replaces the first, so a holds 2.
    const auto values = parse("\xEF\xBB\xBF \n{ \"a\" : 1 ,\t\"b\":\"x\", \"a\": 2 }\r\n");
    ASSERT_TRUE(values);
    EXPECT_EQ(*values, (Values { { "a", qint64(2) }, { "b", QString("x") } }));
    EXPECT_EQ(parse("{}"), Values {});
    EXPECT_EQ(parse(" { } "), Values {});
}

TEST(UserDefaultsFile, DeepNestingIsKeptOrRefusedWithoutExhaustingTheStack)
{
    // Opens depth brackets and closes them again as the value of a.
    const auto nested = [](int depth) { return "{\"a\": " + QByteArray(depth, '[') + QByteArray(depth, ']') + "}"; };
    const auto kept = parse(nested(100));
    ASSERT_TRUE(kept);
    EXPECT_TRUE(std::holds_alternative<QJsonValue>(kept->at("a")));
    // 200000 levels must be refused without exhausting the stack, whether the brackets are
    // balanced or left open.
    EXPECT_EQ(parse(nested(200000)), std::nullopt);
    EXPECT_EQ(parse("{\"a\": " + QByteArray(200000, '[') + "}"), std::nullopt);
}

TEST(UserDefaultsFile, EveryKindReadsBackAsItWasWritten)
{
    const Values values {
        { "bool", true },
        { "integer", std::numeric_limits<qint64>::min() },
        { "whole", 5.0 },
        { "fraction", 0.1 },
        { "tiny", std::numeric_limits<double>::denorm_min() },
        { "huge", std::numeric_limits<double>::max() },
        { "string", QString::fromUtf8("\"quoted\" \\ \u00fc\n\t\u0001 \U0001F600") },
        { "data", QByteArray("\x00\xFF", 2) },
        { "json", json(QJsonObject { { "nested", QJsonArray { 1.5, "x" } } }) },
        { "unusable", unusable("[1e999, 2]") },
        { QString::fromUtf8("key \"with\" \u00e9"), qint64(1) },
    };
    // Covers every alternative, the extreme doubles, and a key that needs escapes.
    const QByteArray text = serialized(values);
    EXPECT_EQ(parse(text), values) << text.constData();
    EXPECT_EQ(serialized({}), "{}\n");
    // A whole double keeps its .0 so that it reads back as a double, not as the integer 1; members
    // go one per line, indented four spaces.
    EXPECT_EQ(serialized({ { "a", 1.0 }, { "b", qint64(1) } }), "{\n    \"a\": 1.0,\n    \"b\": 1\n}\n");
}
