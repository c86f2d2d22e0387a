/*
 * Tests AppSettings against a UserDefaults JSON file in a temporary folder, a fake login-item
 * service and a private notification center. Each test builds its store and settings through
 * make(), so anything written with store() beforehand is what the new store finds. The fixture
 * captures SystemLog lines in logged and counts hotkeysChangedNotification posts in posts. The
 * tests cover defaults, read rules, write-through, strict hotkey decoding, conflict texts, launch
 * at login, destination folders and reloads after changes made by another store.
 */
#include "Settings/AppSettings.h"
#include "Settings/KeyDisplay.h"
#include "base/NotificationCenter.h"
#include "base/SystemLog.h"
#include "base/UserDefaults.h"
#include "platform/fake/FakeLoginItemService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class AppSettingsTest : public ::testing::Test {
protected:
    // The sink and the observer both capture this. TearDown clears the sink before the fixture is
    // destroyed. The observer is registered on the fixture's own center, so it goes away with that
    // center.
    void SetUp() override
    {
        SystemLog::setSinkForTesting([this](const QString& l) { logged << l; });
        center.addObserver(
            AppSettings::hotkeysChangedNotification, nullptr, [this](const QString&, const QObject*) { ++posts; });
    }
    void TearDown() override { SystemLog::setSinkForTesting({}); }

    // The file lives in the fixture's temporary folder, so every test starts with no stored file
    // at all.
    QString path() const { return dir.path() + "/defaults.json"; }
    // Overwrites the whole file with the raw bytes. Call it before make() so the store built there
    // reads these bytes.
    void store(const QByteArray& json)
    {
        QFile f(path());
        f.open(QIODevice::WriteOnly);
        f.write(json);
    }
    // Each call replaces defaults with a new store on path(). The test can then read or write
    // through defaults into the same store that the returned settings use.
    std::unique_ptr<AppSettings> make()
    {
        defaults = std::make_unique<UserDefaults>(path());
        return std::make_unique<AppSettings>(*defaults, loginItems, center);
    }

    // Members are destroyed in reverse order, so the folder outlives the store that writes into
    // it.
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    FakeLoginItemService loginItems;
    NotificationCenter center;
    int posts = 0;
    QStringList logged;
};

} // namespace

TEST_F(AppSettingsTest, DefaultsWhenNothingIsStored)
{
    auto s = make();
    EXPECT_FALSE(s->captureAllDisplays());
    EXPECT_EQ(s->format(), ImageFormat::png);
    EXPECT_EQ(s->jpegQuality(), 0.85);
    // The default folder is the cleaned HOME path plus Pictures/BrimlowDesktop.
    EXPECT_EQ(s->destinationPath(), QDir::cleanPath(qEnvironmentVariable("HOME") + "/Pictures/BrimlowDesktop"));
    EXPECT_TRUE(s->openEditorAfterCapture());
    EXPECT_FALSE(s->showCursorInCaptures());
    EXPECT_TRUE(s->revealAfterSave());
    EXPECT_EQ(s->recordFPS(), 30);
    EXPECT_FALSE(s->recordMicDefault());
    EXPECT_TRUE(s->recordSystemAudioDefault());
    EXPECT_EQ(s->hotkeys(), HotkeyBindings::defaults());
    // Reading defaults must not create the file.
    EXPECT_FALSE(QFile::exists(path())) << "creation writes nothing back";
}

TEST_F(AppSettingsTest, ReadRulesOfStoredValues)
{
    store(R"({"format": "JPEG", "jpegQuality": 5, "recordFPS": 1000, "openEditorAfterCapture": "no",
              "captureAllDisplays": "yes", "showCursorInCaptures": 1, "revealAfterSave": false,
              "destinationPath": "/tmp/shots"})");
    auto s = make();
    // Only the exact lowercase "jpeg" selects JPEG, so "JPEG" falls back to png.
    EXPECT_EQ(s->format(), ImageFormat::png);
    // Stored numbers are taken as they are. A quality of 5 and a rate of 1000 are not clamped.
    EXPECT_EQ(s->jpegQuality(), 5.0);
    EXPECT_EQ(s->recordFPS(), 1000);
    EXPECT_TRUE(s->openEditorAfterCapture()) << "a string is not a Boolean: the default holds";
    EXPECT_TRUE(s->captureAllDisplays()) << "goes through the store's Boolean reading";
    EXPECT_FALSE(s->showCursorInCaptures()) << "a number is not a Boolean";
    EXPECT_FALSE(s->revealAfterSave());
    EXPECT_EQ(s->destinationPath(), "/tmp/shots");

    // Each pair builds a fresh AppSettings, so the format is read at creation from the value just
    // set. "jpg" is not accepted as an alias.
    for (const auto& [stored, expected] :
        { std::pair { "jpeg", ImageFormat::jpeg }, { "jpg", ImageFormat::png }, { "png", ImageFormat::png } }) {
        defaults->setString("format", stored);
        EXPECT_EQ(AppSettings(*defaults, loginItems, center).format(), expected) << stored;
    }
}

TEST_F(AppSettingsTest, EveryAssignmentIsWrittenThroughAtOnce)
{
    auto s = make();
    int formatSignals = 0;
    QObject::connect(s.get(), &AppSettings::formatChanged, [&] { ++formatSignals; });
    // Setting the same format twice still emits two signals, so formatChanged fires on every
    // assignment, changed or not.
    s->setFormat(ImageFormat::jpeg);
    s->setFormat(ImageFormat::jpeg);
    s->setJpegQuality(1.0);
    s->setRecordFPS(60);
    s->setCaptureAllDisplays(true);
    s->setDestinationPath("/tmp/elsewhere");
    EXPECT_EQ(formatSignals, 2);
    // A second store read from the file shows that each setter wrote through without any explicit
    // save.
    UserDefaults reread(path());
    EXPECT_EQ(reread.string("format"), "jpeg");
    ASSERT_TRUE(reread.object("jpegQuality"));
    // Even a whole quality like 1.0 must be stored as a double, not as an integer.
    EXPECT_TRUE(std::holds_alternative<double>(*reread.object("jpegQuality")));
    EXPECT_EQ(reread.integerValue("recordFPS"), 60);
    EXPECT_EQ(reread.boolObject("captureAllDisplays"), true);
    EXPECT_EQ(AppSettings(reread, loginItems, center).destinationPath(), "/tmp/elsewhere");
}

TEST_F(AppSettingsTest, HotkeysDecodeStrictlyAsAWhole)
{
    struct Case {
        const char* json;
        bool defaults;
    };
    // Any flaw in any entry rejects the whole object and brings back the defaults. Examples are a
    // missing or numeric "enabled", a negative or fractional keyCode, text that is not JSON, or an
    // array. Only a valid but empty object yields no bindings.
    const Case cases[] = {
        { R"({"captureScreen":{"keyCode":18,"modifiers":768}})", true },
        { R"({"captureScreen":{"keyCode":18,"modifiers":768,"enabled":1}})", true },
        { R"({"captureScreen":{"keyCode":-1,"modifiers":768,"enabled":true}})", true },
        { R"({"captureScreen":{"keyCode":18.5,"modifiers":768,"enabled":true}})", true },
        { "not json", true },
        { "[]", true },
        { "{}", false },
    };
    for (const Case& c : cases) {
        UserDefaults d(path());
        d.setData("hotkeys", c.json);
        AppSettings s(d, loginItems, center);
        if (c.defaults)
            EXPECT_EQ(s.hotkeys(), HotkeyBindings::defaults()) << c.json;
        else
            EXPECT_TRUE(s.hotkeys().empty()) << c.json;
    }
}

TEST_F(AppSettingsTest, EmptyHotkeyObjectLeavesEveryActionUnbound)
{
    // The hotkeys entry is given in the file's "$data" form and read through make(). Every action
    // must then be unbound rather than taking its default.
    store(R"({"hotkeys": {"$data": "e30="}})");
    auto s = make();
    for (HotkeyAction a : HotkeyActions::allCases)
        EXPECT_FALSE(s->hotkey(a).has_value());
}

TEST_F(AppSettingsTest, SetHotkeyWritesAndPostsOncePerCall)
{
    auto s = make();
    s->setHotkey(HotkeyBinding { 0, 0x100, true }, HotkeyAction::captureArea);
    EXPECT_EQ(posts, 1);
    // Unbinding an already unbound action posts again, so there is one post per call.
    s->setHotkey(std::nullopt, HotkeyAction::videoRecord);
    s->setHotkey(std::nullopt, HotkeyAction::videoRecord);
    EXPECT_EQ(posts, 3);
    const auto stored = HotkeyBindings::decode(*UserDefaults(path()).data("hotkeys"));
    ASSERT_TRUE(stored);
    // The whole set of bindings is written, not only the changed one. An unbound action is dropped
    // from the object, not stored as null.
    EXPECT_EQ(stored->size(), 3u);
    EXPECT_EQ(stored->at("captureArea").keyCode, 0u);
    EXPECT_EQ(stored->count("videoRecord"), 0u);
    EXPECT_FALSE(UserDefaults(path()).data("hotkeys")->contains(' ')) << "compact JSON";
}

TEST_F(AppSettingsTest, UnknownActionNamesSurviveAWrite)
{
    UserDefaults d(path());
    d.setData("hotkeys",
        R"({"captureScreen":{"keyCode":18,"modifiers":768,"enabled":true},"future":{"keyCode":1,"modifiers":0,"enabled":false}})");
    AppSettings s(d, loginItems, center);
    // Rewriting the hotkeys must keep the entry whose name matches no action.
    s.setHotkey(HotkeyBinding { 19, 0x300, true }, HotkeyAction::captureArea);
    EXPECT_EQ(HotkeyBindings::decode(*d.data("hotkeys"))->count("future"), 1u);
}

TEST_F(AppSettingsTest, ConflictTexts)
{
    auto s = make();
    // With defaults, no action reports any conflict.
    for (HotkeyAction action : HotkeyActions::allCases)
        EXPECT_EQ(s->hotkeyConflict(action), std::nullopt) << "the default shortcuts clash with no desktop's";

    // This binding has the same key and modifiers as Capture Full Screen's, so each of the two
    // names the other. When three actions share it, each names only one. Here captureScreen names
    // Capture Area, not Record Screen.
    const HotkeyBinding shared { 18, 0x300, true };
    s->setHotkey(shared, HotkeyAction::captureArea);
    EXPECT_EQ(s->hotkeyConflict(HotkeyAction::captureScreen),
        QString::fromUtf8("Conflicts with this app’s “Capture Area” shortcut"));
    EXPECT_EQ(s->hotkeyConflict(HotkeyAction::captureArea),
        QString::fromUtf8("Conflicts with this app’s “Capture Full Screen” shortcut"));
    s->setHotkey(shared, HotkeyAction::videoRecord);
    EXPECT_EQ(s->hotkeyConflict(HotkeyAction::videoRecord),
        QString::fromUtf8("Conflicts with this app’s “Capture Full Screen” shortcut"));
    EXPECT_EQ(s->hotkeyConflict(HotkeyAction::captureScreen),
        QString::fromUtf8("Conflicts with this app’s “Capture Area” shortcut"));

    // A disabled binding neither gets a warning nor causes one. captureScreen then names the
    // remaining enabled clash.
    s->setHotkey(HotkeyBinding { 18, 0x300, false }, HotkeyAction::captureArea);
    EXPECT_EQ(s->hotkeyConflict(HotkeyAction::captureArea), std::nullopt) << "a disabled binding has no warning";
    EXPECT_EQ(s->hotkeyConflict(HotkeyAction::captureScreen),
        QString::fromUtf8("Conflicts with this app’s “Record Screen” shortcut"));
}

TEST_F(AppSettingsTest, DesktopShortcutsWarnOnlyWhenKeyAndModifiersMatchExactly)
{
    auto s = make();
    const struct {
        quint32 keyCode;
        quint32 modifiers;
        const char* warning; // none when empty
    } cases[] = {
        { 105, 0, "Screenshot (Print)" },
        { 105, HotkeyBinding::shiftMask, "Screenshot of the screen or an area (Shift+Print)" },
        { 105, HotkeyBinding::optionMask, "Window screenshot (Alt+Print)" },
        { 48, HotkeyBinding::optionMask, "Window switcher (Alt+Tab)" },
        { 37, HotkeyBinding::controlMask, "Lock the screen (Super+L)" },
        { 117, HotkeyBinding::commandMask | HotkeyBinding::optionMask, "Log out (Ctrl+Alt+Del)" },
        { 105, HotkeyBinding::commandMask | HotkeyBinding::optionMask, "" },
        { 48, HotkeyBinding::optionMask | HotkeyBinding::shiftMask, "" },
        { 37, HotkeyBinding::controlMask | HotkeyBinding::shiftMask, "" },
        { 117, HotkeyBinding::commandMask, "" },
        { 20, 0x300, "" },
    };
    // Each case rebinds scrollCapture, replacing the case before it. A warning appears only when
    // both key and modifiers equal a listed desktop shortcut. Extra or missing modifiers give
    // none.
    for (const auto& c : cases) {
        s->setHotkey(HotkeyBinding { c.keyCode, c.modifiers, true }, HotkeyAction::scrollCapture);
        const std::optional<QString> expected = *c.warning
            ? std::optional(QStringLiteral("May conflict with a desktop shortcut: ") + QString::fromUtf8(c.warning))
            : std::nullopt;
        EXPECT_EQ(s->hotkeyConflict(HotkeyAction::scrollCapture), expected) << c.keyCode << " " << c.modifiers;
    }
}

// Each known shortcut of the desktop is named in this desktop's words, with the same key
// text the menu and the shortcut recorder show for that binding.
TEST_F(AppSettingsTest, KnownShortcutConflictsReadTheDesktopsWay)
{
    auto s = make();
    // The other three actions are unbound so that only desktop conflicts, not clashes inside the
    // app, can be reported.
    for (HotkeyAction other : { HotkeyAction::captureScreen, HotkeyAction::captureArea, HotkeyAction::videoRecord })
        s->setHotkey(std::nullopt, other);
    QStringList texts;
    for (const AppSettings::KnownConflict& known : AppSettings::knownSystemConflicts) {
        s->setHotkey(HotkeyBinding { known.keyCode, known.modifiers, true }, HotkeyAction::scrollCapture);
        const QString text = s->hotkeyConflict(HotkeyAction::scrollCapture).value_or(QString());
        // The key text in parentheses must equal what KeyDisplay shows for that binding.
        EXPECT_TRUE(text.endsWith(" (" + KeyDisplay::bindingText(known.keyCode, known.modifiers) + ")"))
            << text.toStdString();
        // This skips the colon and the space after it, leaving only the shortcut's description.
        texts << text.mid(text.indexOf(':') + 2);
    }
    // Both lists are compared as single joined strings, so a failure prints the whole list in the
    // order of knownSystemConflicts.
    EXPECT_EQ(texts.join('\n').toStdString(),
        QStringList({ "Screenshot (Print)", "Screenshot of the screen or an area (Shift+Print)",
                        "Window screenshot (Alt+Print)", "Screenshot to the clipboard (Ctrl+Print)",
                        "Screen recorder (Ctrl+Alt+Shift+R)", "Activities and application launcher (Super)",
                        "Run a command (Alt+F2)", "Log out (Ctrl+Alt+Del)", "Window switcher (Alt+Tab)",
                        "Lock the screen (Super+L)" })
            .join('\n')
            .toStdString());
}

TEST_F(AppSettingsTest, LaunchAtLoginFollowsTheLoginItem)
{
    // The service's status is set before make(), so launchAtLogin reflects it from creation.
    loginItems.currentStatus = LoginItemStatus::enabled;
    auto s = make();
    EXPECT_TRUE(s->launchAtLogin());

    s->setLaunchAtLogin(true);
    EXPECT_EQ(loginItems.registerCalls + loginItems.unregisterCalls, 0) << "already enabled: no service call";

    s->setLaunchAtLogin(false);
    EXPECT_EQ(loginItems.unregisterCalls, 1);
    EXPECT_FALSE(s->launchAtLogin());

    // With failWith set, the service call fails. The setting reverts, the failure is logged, and
    // the stored status becomes "notRegistered".
    loginItems.failWith = QString("denied");
    s->setLaunchAtLogin(true);
    EXPECT_FALSE(s->launchAtLogin()) << "a failed change is put back";
    EXPECT_EQ(logged.value(0), "LaunchAtLoginManager: set(true) failed: denied");
    EXPECT_EQ(defaults->string("launchAtLoginStatus"), "notRegistered");

    // A refresh rereads the service's status and stores its name. Only the failed attempt above
    // ever called register, so registerCalls stays at one.
    loginItems.currentStatus = LoginItemStatus::requiresApproval;
    s->refreshLaunchAtLogin();
    EXPECT_FALSE(s->launchAtLogin());
    EXPECT_EQ(defaults->string("launchAtLoginStatus"), "requiresApproval");
    loginItems.currentStatus = LoginItemStatus::enabled;
    s->refreshLaunchAtLogin();
    EXPECT_TRUE(s->launchAtLogin());
    EXPECT_EQ(loginItems.registerCalls, 1) << "refreshing never registers";
}

TEST_F(AppSettingsTest, DestinationUrlCreatesTheFolderAndSurvivesFailure)
{
    auto s = make();
    // Asking for the URL creates every missing folder on the path.
    s->setDestinationPath(dir.path() + "/a/b/c");
    EXPECT_EQ(s->destinationURL().toLocalFile(), dir.path() + "/a/b/c");
    EXPECT_TRUE(QDir(dir.path() + "/a/b/c").exists());

    // A plain file where a folder should be makes creation fail. The URL is still returned for the
    // stored path.
    QFile blocker(dir.path() + "/file");
    blocker.open(QIODevice::WriteOnly);
    s->setDestinationPath(dir.path() + "/file/sub");
    EXPECT_EQ(s->destinationURL().toLocalFile(), dir.path() + "/file/sub");
}

// An empty path is no folder at all, so it means the default one; a relative path is taken
// from the home folder, never from the folder the program was started in.
TEST_F(AppSettingsTest, EmptyOrRelativeDestinationNeverMeansTheWorkingFolder)
{
    auto s = make();
    const QString home = QDir::homePath();
    const struct {
        QString stored;
        QString folder;
    } cases[] = {
        { "", AppSettings::defaultDestinationPath() },
        { "   ", AppSettings::defaultDestinationPath() },
        { "Screenshots", home + "/Screenshots" },
        { "./a/../Shots", home + "/Shots" },
        { dir.path() + "/abs", dir.path() + "/abs" },
    };
    for (const auto& c : cases) {
        s->setDestinationPath(c.stored);
        EXPECT_EQ(s->destinationURL().toLocalFile(), c.folder) << c.stored.toStdString();
        EXPECT_EQ(s->destinationPath(), c.stored) << "the stored text stays as the user gave it";
    }
    // The relative case creates its folder under the home folder.
    EXPECT_TRUE(QFileInfo(home + "/Screenshots").isDir());
}

// Another process's change reaches the store and its observers, as if read at creation;
// nothing is written back for it.
TEST_F(AppSettingsTest, OutsideChangesReachTheStoreAndItsObservers)
{
    auto s = make();
    // Setting the format here makes the file exist, and it happens before any signal is counted.
    s->setFormat(ImageFormat::png);
    int formatSignals = 0, qualitySignals = 0, hotkeySignals = 0;
    QObject::connect(s.get(), &AppSettings::formatChanged, [&] { ++formatSignals; });
    QObject::connect(s.get(), &AppSettings::jpegQualityChanged, [&] { ++qualitySignals; });
    QObject::connect(s.get(), &AppSettings::hotkeysChanged, [&] { ++hotkeySignals; });
    // Posts made before this point are ignored.
    posts = 0;

    // A second store on the same file stands for another process. defaults->reload() is what makes
    // its writes visible.
    UserDefaults other(path());
    other.setString("format", "jpeg");
    other.setData("hotkeys", R"({"captureScreen":{"keyCode":18,"modifiers":768,"enabled":false}})");
    defaults->reload();
    EXPECT_EQ(s->format(), ImageFormat::jpeg);
    EXPECT_EQ(formatSignals, 1);
    EXPECT_EQ(hotkeySignals, 1);
    EXPECT_EQ(posts, 1) << "hot keys are registered again";
    EXPECT_EQ(s->hotkey(HotkeyAction::captureScreen), std::nullopt);
    EXPECT_EQ(qualitySignals, 0) << "unchanged keys stay quiet";

    // A key removed outside falls back to its default.
    other.remove("format");
    // The reload after removal emits formatChanged again, now returning to png.
    defaults->reload();
    EXPECT_EQ(s->format(), ImageFormat::png);
    EXPECT_EQ(formatSignals, 2);
}
