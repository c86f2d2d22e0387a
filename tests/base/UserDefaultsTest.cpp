/*
 * Checks UserDefaults, a key-value store kept in a JSON file. Typed setters write through to the
 * file, and typed readers convert only exactly. A corrupt file reads as empty and is moved aside
 * as defaults.json.corrupt-* before the next write. A path that is not a regular file within
 * maxFileSize is left untouched while values live in memory. A write merges in keys another writer
 * added, and valuesChangedOutside reports just the keys an outside change altered. The fixture
 * routes SystemLog into a list and gives each test a fresh temporary folder.
 */
#include "base/UserDefaults.h"
#include "base/SystemLog.h"

#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {

// Creates the parent folders first, and returns the path so it can be passed straight to a
// constructor.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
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
    void SetUp() override
    {
        // Collects log lines instead of printing them, so tests can assert on what was logged.
        SystemLog::setSinkForTesting([this](const QString& l) { logged << l; });
    }
    // Clears the sink so that nothing logs into this fixture's list after the fixture is gone.
    void TearDown() override { SystemLog::setSinkForTesting({}); }
    // Lies in a folder that does not exist yet, so the store must create it on the first write.
    QString path() const { return dir.path() + "/BrimlowDesktop/defaults.json"; }

    QTemporaryDir dir;
    QStringList logged;
};

} // namespace

TEST_F(UserDefaultsTest, EveryKindRoundTripsThroughTheFile)
{
    {
        UserDefaults d(path());
        d.setBool("b", true);
        d.setInteger("i", 42);
        d.setDouble("whole", 5.0);
        d.setDouble("fraction", 0.85);
        d.setString("s", QString::fromUtf8("Bilder \"ü\"\n"));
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
    EXPECT_TRUE(text.contains("\"whole\": 5.0")) << text.constData();
    // Bytes are stored as an object whose $data member holds the base64 text.
    EXPECT_TRUE(text.contains("\"data\": {\"$data\": \"AAF7fQ==\"}")) << text.constData();
}

TEST_F(UserDefaultsTest, TypedReadersOnlyConvertWhatConvertsExactly)
{
    // Here 5 is an integer, 2.5 and 1e300 are doubles, and 7.0 is a whole double.
    writeFile(path(), R"({"int": 5, "dbl": 2.5, "whole": 7.0, "bool": true, "str": "12", "big": 1e300})");
    UserDefaults d(path());
    EXPECT_EQ(d.doubleValue("int"), 5.0);
    // 7.0 converts to the integer 7 exactly; 2.5 has a fraction and 1e300 lies outside qint64, so
    // neither converts.
    EXPECT_EQ(d.integerValue("whole"), 7);
    EXPECT_EQ(d.integerValue("dbl"), std::nullopt);
    EXPECT_EQ(d.integerValue("big"), std::nullopt);
    // No crossing between kinds: a bool is not a number, and the string "12" is not parsed as one.
    EXPECT_EQ(d.doubleValue("bool"), std::nullopt);
    EXPECT_EQ(d.doubleValue("str"), std::nullopt);
    EXPECT_EQ(d.boolObject("int"), std::nullopt);
    EXPECT_EQ(d.string("int"), std::nullopt);
    EXPECT_EQ(d.integerValue("missing"), std::nullopt);
}

TEST_F(UserDefaultsTest, BooleanReadingOfOtherKinds)
{
    writeFile(path(), R"({"t": true, "f": false, "one": 1, "zero": 0, "half": 0.5, "yes": "YES", "true": " true ",
                          "no": "no", "num": "2", "zs": "0", "empty": "", "obj": {"$data": "AA=="}, "arr": [1], "nul": null})");
    UserDefaults d(path());
    // Numbers are true unless zero. The strings "YES", " true " and "2" read true, while "no", "0"
    // and "" read false. Objects, lists, null and an absent key are false.
    const std::pair<const char*, bool> cases[] = { { "t", true }, { "f", false }, { "one", true }, { "zero", false },
        { "half", true }, { "yes", true }, { "true", true }, { "no", false }, { "num", true }, { "zs", false },
        { "empty", false }, { "obj", false }, { "arr", false }, { "nul", false }, { "absent", false } };
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(d.boolValue(key), expected) << key;
}

TEST_F(UserDefaultsTest, CorruptFileReadsEmptyAndIsKeptAsideBeforeTheNextWrite)
{
    writeFile(path(), "{\"format\": \"jpeg\", oops");
    UserDefaults d(path());
    EXPECT_FALSE(d.contains("format"));
    EXPECT_EQ(readFile(path()), "{\"format\": \"jpeg\", oops") << "reading alone must not touch the file";
    d.setString("format", "png");
    // The write moved the corrupt file aside under a suffixed name before writing the new value in
    // its place.
    const QStringList aside = QDir(QFileInfo(path()).absolutePath()).entryList({ "defaults.json.corrupt-*" });
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(QFileInfo(path()).absolutePath() + "/" + aside.first()), "{\"format\": \"jpeg\", oops");
    // A fresh store sees only the new value, not the corrupt file's format.
    EXPECT_EQ(UserDefaults(path()).string("format"), "png");
}

TEST_F(UserDefaultsTest, AMalformedNumberIsStillACorruptFile)
{
    // A leading zero and a malformed exponent fail the whole file, unlike a well-formed number
    // that is merely out of range.
    for (const QByteArray text :
        { R"({"format": "jpeg", "recordFPS": 01})", R"({"format": "jpeg", "x": [1e5e999]})" }) {
        QTemporaryDir folder;
        UserDefaults d(writeFile(folder.path() + "/defaults.json", text));
        EXPECT_FALSE(d.contains("format")) << text.constData();
    }
}

TEST_F(UserDefaultsTest, UnknownShapesAreWrittenBackUntouched)
{
    writeFile(path(), R"({"list": [1, "two", {"x": null}], "nested": {"a": 1}})");
    {
        UserDefaults d(path());
        d.setBool("added", true);
    }
    const QByteArray text = readFile(path());
    // Unknown shapes come back as compact JSON on their member's line.
    EXPECT_TRUE(text.contains(R"("list": [1,"two",{"x":null}])")) << text.constData();
    EXPECT_TRUE(text.contains(R"("nested": {"a":1})")) << text.constData();
}

TEST_F(UserDefaultsTest, UnwritableFolderKeepsValuesInMemoryAndLogs)
{
    // A regular file where the folder should be makes the folder impossible to create, even for root.
    writeFile(dir.path() + "/blocker", "x");
    UserDefaults d(dir.path() + "/blocker/BrimlowDesktop/defaults.json");
    d.setBool("captureAllDisplays", true);
    // The failed write is reported and logged, yet the value stays readable from memory.
    EXPECT_FALSE(d.lastWriteSucceeded());
    EXPECT_EQ(d.boolObject("captureAllDisplays"), true);
    EXPECT_FALSE(logged.isEmpty());
}

TEST_F(UserDefaultsTest, StandardPathFollowsXdgConfigHome)
{
    // Saved and restored so that later tests see the original setting.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/cfg");
    EXPECT_EQ(UserDefaults::standardFilePath(), "/tmp/cfg/BrimlowDesktop/defaults.json");
    qunsetenv("XDG_CONFIG_HOME");
    // When unset, the path falls back to .config in the home folder.
    EXPECT_EQ(UserDefaults::standardFilePath(), QDir::homePath() + "/.config/BrimlowDesktop/defaults.json");
    qputenv("XDG_CONFIG_HOME", saved);
}

namespace {

// Names a case for failure messages and builds the unreadable thing at the given path.
struct UnreadableCase {
    const char* name;
    std::function<void(const QString& path)> make;
};

} // namespace

// What is not a regular file of sane size is unreadable: start with defaults at once (no
// hang on a FIFO, no endless read of /dev/zero), and never move or overwrite it.
TEST_F(UserDefaultsTest, OnlyARegularFileWithinTheSizeLimitIsRead)
{
    // Each maker turns the path into something other than a regular file of allowed size.
    const UnreadableCase cases[] = {
        { "link to /dev/zero", [](const QString& p) { QFile::link("/dev/zero", p); } },
        { "FIFO", [](const QString& p) { ::mkfifo(QFile::encodeName(p).constData(), 0600); } },
        { "folder", [](const QString& p) { QDir().mkpath(p); } },
        { "over 16 MiB",
            [](const QString& p) {
                QFile f(p);
                f.open(QIODevice::WriteOnly);
                f.write("{\"format\": \"jpeg\"}");
                // resize pads with zero bytes to one past the limit, so the file starts with valid
                // JSON and only its size rejects it.
                f.resize(UserDefaults::maxFileSize + 1);
            } },
    };
    for (const UnreadableCase& c : cases) {
        QTemporaryDir folder;
        const QString file = folder.path() + "/defaults.json";
        c.make(file);
        const QFileInfo before(file);
        // Cleared for each case so the check below sees only this store's messages.
        logged.clear();
        UserDefaults d(file);
        EXPECT_FALSE(d.contains("format")) << c.name;
        EXPECT_FALSE(logged.filter("cannot read").isEmpty()) << c.name;
        d.setString("format", "png");
        EXPECT_EQ(d.string("format"), "png") << c.name << ": the session goes on from memory";
        // Writing is refused too, so the link, FIFO or folder is never replaced, as the checks
        // below confirm.
        EXPECT_FALSE(d.lastWriteSucceeded()) << c.name;
        const QFileInfo after(file);
        EXPECT_EQ(after.isSymLink(), before.isSymLink()) << c.name;
        EXPECT_EQ(after.isDir(), before.isDir()) << c.name;
        EXPECT_EQ(after.size(), before.size()) << c.name;
        EXPECT_EQ(QDir(folder.path()).entryList({ "*.corrupt-*" }), QStringList())
            << c.name << ": unreadable is not corrupt";
    }
}

TEST_F(UserDefaultsTest, ALinkToARegularFileIsReadAndStaysALink)
{
    // The real file lives elsewhere, and the settings path is a symlink to it.
    writeFile(dir.path() + "/dotfiles/defaults.json", R"({"format": "jpeg"})");
    QDir().mkpath(QFileInfo(path()).absolutePath());
    ASSERT_TRUE(QFile::link(dir.path() + "/dotfiles/defaults.json", path()));
    UserDefaults d(path());
    EXPECT_EQ(d.string("format"), "jpeg");
    d.setBool("captureAllDisplays", true);
    // The write goes through the link to its target instead of replacing the link with a file.
    EXPECT_TRUE(QFileInfo(path()).isSymLink());
    EXPECT_TRUE(readFile(dir.path() + "/dotfiles/defaults.json").contains("captureAllDisplays"));
}

// One value that cannot be used leaves the rest of the file standing; a byte-order mark is
// not an error at all.
TEST_F(UserDefaultsTest, ABomOrAnUnrepresentableNumberSpoilsNothingElse)
{
    // unusableKey is null when the text holds no unusable value.
    struct Case {
        const char* name;
        QByteArray text;
        const char* unusableKey;
    } const cases[] = {
        { "byte-order mark", "\xEF\xBB\xBF{\"format\": \"jpeg\", \"jpegQuality\": 0.5}", nullptr },
        { "too large", R"({"format": "jpeg", "jpegQuality": 1e999})", "jpegQuality" },
        { "too large, negative", R"({"format": "jpeg", "jpegQuality": -1e999})", "jpegQuality" },
        { "too small", R"({"format": "jpeg", "jpegQuality": 1e-999})", "jpegQuality" },
        { "too large for an integer", R"({"format": "jpeg", "recordFPS": 1e400})", "recordFPS" },
        { "inside a list", R"({"format": "jpeg", "list": [1, "1e999", {"x": 2E+999}]})", "list" },
    };
    for (const Case& c : cases) {
        QTemporaryDir folder;
        const QString file = writeFile(folder.path() + "/defaults.json", c.text);
        UserDefaults d(file);
        EXPECT_EQ(d.string("format"), "jpeg") << c.name;
        if (!c.unusableKey) {
            EXPECT_EQ(d.doubleValue("jpegQuality"), 0.5) << c.name;
            continue;
        }
        EXPECT_EQ(d.doubleValue(c.unusableKey), std::nullopt) << c.name;
        EXPECT_EQ(d.integerValue(c.unusableKey), std::nullopt) << c.name;
        EXPECT_FALSE(d.boolValue(c.unusableKey)) << c.name;
        d.setBool("captureAllDisplays", true);
        // The rest of the file is usable, so writing succeeds and nothing is moved aside.
        EXPECT_TRUE(d.lastWriteSucceeded()) << c.name;
        EXPECT_EQ(QDir(folder.path()).entryList({ "*.corrupt-*" }), QStringList()) << c.name;
        // Cuts from the ": " after the key to the end and drops the closing brace. For {"format":
        // "jpeg", "jpegQuality": 1e999} that leaves 1e999, the value's original text.
        const QByteArray number = c.text.mid(c.text.indexOf(": ", c.text.indexOf(c.unusableKey)) + 2).chopped(1);
        EXPECT_TRUE(readFile(file).contains(number)) << c.name << ": written back as it stood";
    }
}

// Two stores on one file stand for this process and another (a second instance, an editor):
// neither write erases the other's key, and the watcher brings the other's change in.
TEST_F(UserDefaultsTest, AnOutsideChangeIsMergedOnWriteAndSeenByTheWatcher)
{
    // ours writes first, so the file exists when theirs reads it.
    UserDefaults ours(path());
    ours.setString("format", "png");
    UserDefaults theirs(path());
    QStringList announced;
    QObject::connect(&ours, &UserDefaults::valuesChangedOutside, [&](const QStringList& keys) { announced << keys; });

    // theirs writes a key that ours has never seen; ours' next write must take it from the file
    // rather than overwrite it.
    theirs.setDouble("jpegQuality", 0.4);
    ours.setBool("captureAllDisplays", true);
    const UserDefaults reread(path());
    EXPECT_EQ(reread.doubleValue("jpegQuality"), 0.4) << "our write kept their key";
    EXPECT_EQ(reread.boolObject("captureAllDisplays"), true);
    EXPECT_EQ(ours.doubleValue("jpegQuality"), 0.4);
    // The merge during ours' own write already announces the key it brought in from outside.
    EXPECT_TRUE(announced.contains("jpegQuality"));

    announced.clear();
    writeFile(path(), R"({"format": "jpeg", "captureAllDisplays": true, "jpegQuality": 0.4})");
    // This change reaches ours only through the watcher, with no call on ours, so the test waits
    // for it.
    EXPECT_TRUE(waitFor([&] { return announced.contains("format"); }));
    EXPECT_EQ(ours.string("format"), "jpeg");
    // jpegQuality held 0.4 both before and after, so it is not announced.
    EXPECT_FALSE(announced.contains("jpegQuality")) << "only what changed is announced";

    // A half-written or broken file seen on the way changes nothing in memory.
    announced.clear();
    writeFile(path(), "{\"format\": ");
    // reload reads the broken text at once; it is refused, and memory keeps jpeg.
    ours.reload();
    EXPECT_EQ(ours.string("format"), "jpeg");
    EXPECT_TRUE(announced.isEmpty());
}
