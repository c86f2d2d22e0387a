/*
 * Tests a settings store kept as a JSON file. Values set through one UserDefaults object read back
 * from a new object on the same path. Typed readers convert only exact matches, while boolValue
 * reads other kinds leniently. A corrupt file reads as empty and is copied aside before the first
 * write, shapes the setters never make survive a rewrite, and an unwritable folder keeps values in
 * memory and logs. The fixture sends SystemLog output into logged for each test and removes the
 * sink afterwards.
 */
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString writeFile(const QString& path, const QByteArray& bytes)
{
    // path() points into a subfolder of the temporary folder, so missing parent folders are made
    // first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // The open result is not checked; a failed open shows up later as a failed expectation on the
    // contents.
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

class UserDefaultsTest : public ::testing::Test {
protected:
    // The sink captures this, so TearDown removes it before the fixture is destroyed.
    void SetUp() override { SystemLog::setSinkForTesting([this](const QString& l) { logged << l; }); }
    void TearDown() override { SystemLog::setSinkForTesting({}); }
    QString path() const { return dir.path() + "/BrimlowDesktop/defaults.json"; }

    QTemporaryDir dir;
    QStringList logged;
};

} // namespace

TEST_F(UserDefaultsTest, EveryKindRoundTripsThroughTheFile)
{
    {
        // The inner scope destroys this object before the second one reads, so the values must
        // already be in the file.
        UserDefaults d(path());
        d.setBool("b", true);
        d.setInteger("i", 42);
        // A whole 5.0 checks that a double stays a double instead of being read back as an
        // integer.
        d.setDouble("whole", 5.0);
        d.setDouble("fraction", 0.85);
        d.setString("s", QString::fromUtf8("Bilder \"ü\"\n"));
        // The explicit length 4 keeps the leading NUL byte, which a plain C string would cut off.
        d.setData("data", QByteArray("\x00\x01{}", 4));
    }
    UserDefaults d(path());
    EXPECT_EQ(d.boolObject("b"), true);
    EXPECT_EQ(d.integerValue("i"), 42);
    ASSERT_TRUE(d.object("whole"));
    EXPECT_TRUE(std::holds_alternative<double>(*d.object("whole"))) << "5.0 must read back as a double";
    EXPECT_EQ(d.doubleValue("fraction"), 0.85);
    EXPECT_EQ(d.string("s"), QString::fromUtf8("Bilder \"ü\"\n"));
    EXPECT_EQ(d.data("data"), QByteArray("\x00\x01{}", 4));
    const QByteArray text = readFile(path());
    // The file text keeps the ".0" and writes data as an object with a "$data" member.
    EXPECT_TRUE(text.contains("\"whole\": 5.0")) << text.constData();
    EXPECT_TRUE(text.contains("\"data\": {\"$data\": \"AAF7fQ==\"}")) << text.constData();
}

TEST_F(UserDefaultsTest, TypedReadersOnlyConvertWhatConvertsExactly)
{
    // 1e300 is whole but far beyond any integer range, so integerValue refuses it, while 7.0
    // converts to 7 and 2.5 does not.
    writeFile(path(), R"({"int": 5, "dbl": 2.5, "whole": 7.0, "bool": true, "str": "12", "big": 1e300})");
    UserDefaults d(path());
    EXPECT_EQ(d.doubleValue("int"), 5.0);
    EXPECT_EQ(d.integerValue("whole"), 7);
    EXPECT_EQ(d.integerValue("dbl"), std::nullopt);
    EXPECT_EQ(d.integerValue("big"), std::nullopt);
    EXPECT_EQ(d.doubleValue("bool"), std::nullopt);
    EXPECT_EQ(d.doubleValue("str"), std::nullopt);
    // Numbers are not read as bools or strings, and bools and strings not as doubles, even where a
    // conversion exists.
    EXPECT_EQ(d.boolObject("int"), std::nullopt);
    EXPECT_EQ(d.string("int"), std::nullopt);
    EXPECT_EQ(d.integerValue("missing"), std::nullopt);
}

TEST_F(UserDefaultsTest, BooleanReadingOfOtherKinds)
{
    // boolValue: numbers are true when nonzero, so 0.5 is true. "YES" and " true " are true,
    // numeric strings go by value ("2" true, "0" false), and "no" and "" are false. Objects,
    // arrays, null and absent keys are false.
    writeFile(path(), R"({"t": true, "f": false, "one": 1, "zero": 0, "half": 0.5, "yes": "YES", "true": " true ",
                          "no": "no", "num": "2", "zs": "0", "empty": "", "obj": {"$data": "AA=="}, "arr": [1], "nul": null})");
    UserDefaults d(path());
    const std::pair<const char*, bool> cases[] = {{"t", true},    {"f", false},     {"one", true},  {"zero", false},
                                                  {"half", true}, {"yes", true},    {"true", true}, {"no", false},
                                                  {"num", true},  {"zs", false},    {"empty", false}, {"obj", false},
                                                  {"arr", false}, {"nul", false},   {"absent", false}};
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(d.boolValue(key), expected) << key;
}

TEST_F(UserDefaultsTest, CorruptFileReadsEmptyAndIsKeptAsideBeforeTheNextWrite)
{
    writeFile(path(), "{\"format\": \"jpeg\", oops");
    UserDefaults d(path());
    EXPECT_FALSE(d.contains("format"));
    // Construction alone leaves the corrupt bytes in place; only the write below moves them aside.
    EXPECT_EQ(readFile(path()), "{\"format\": \"jpeg\", oops") << "reading alone must not touch the file";
    d.setString("format", "png");
    // Exactly one copy named with the corrupt- suffix is expected, holding the original bytes.
    const QStringList aside = QDir(QFileInfo(path()).absolutePath()).entryList({"defaults.json.corrupt-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(QFileInfo(path()).absolutePath() + "/" + aside.first()), "{\"format\": \"jpeg\", oops");
    // A fresh object reads the new value, so the rewritten file parses.
    EXPECT_EQ(UserDefaults(path()).string("format"), "png");
}

TEST_F(UserDefaultsTest, UnknownShapesAreWrittenBackUntouched)
{
    writeFile(path(), R"({"list": [1, "two", {"x": null}], "nested": {"a": 1}})");
    {
        UserDefaults d(path());
        d.setBool("added", true);
    }
    const QByteArray text = readFile(path());
    // Kept values come back in compact JSON inside the indented file.
    EXPECT_TRUE(text.contains(R"("list": [1,"two",{"x":null}])")) << text.constData();
    EXPECT_TRUE(text.contains(R"("nested": {"a":1})")) << text.constData();
}

TEST_F(UserDefaultsTest, UnwritableFolderKeepsValuesInMemoryAndLogs)
{
    // A regular file where the folder should be makes the folder impossible to create, even for root.
    writeFile(dir.path() + "/blocker", "x");
    // The path runs through the blocker file, so its folder cannot be created.
    UserDefaults d(dir.path() + "/blocker/BrimlowDesktop/defaults.json");
    d.setBool("captureAllDisplays", true);
    // The setter returns normally; only lastWriteSucceeded reports the failed write.
    EXPECT_FALSE(d.lastWriteSucceeded());
    EXPECT_EQ(d.boolObject("captureAllDisplays"), true);
    EXPECT_FALSE(logged.isEmpty());
}

TEST_F(UserDefaultsTest, StandardPathFollowsXdgConfigHome)
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // standardFilePath reads the variable on each call, so changing it between calls takes effect.
    qputenv("XDG_CONFIG_HOME", "/tmp/cfg");
    EXPECT_EQ(UserDefaults::standardFilePath(), "/tmp/cfg/BrimlowDesktop/defaults.json");
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(UserDefaults::standardFilePath(), QDir::homePath() + "/.config/BrimlowDesktop/defaults.json");
    qputenv("XDG_CONFIG_HOME", saved);
}
