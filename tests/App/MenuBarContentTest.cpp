/*
 * Tests the tray menu that MenuBarContent builds, and two start-up steps of AppDelegate. The
 * fixture feeds a DisplayCoordinator from a screen list the test can replace and wires an AppState
 * hub to scripted capture, alerts, workspace and clipboard. make builds a fresh UpdateManager and
 * then the menu, with updates on or off through the bundle entries. Changes to settings or screens
 * rebuild the menu later on the event loop, so tests call settle before reading it again. The
 * AppDelegate tests check how hotkey actions map onto hub commands and how the login item is set
 * on first and later launches, including across two installed copies.
 */
#include "App/MenuBarContent.h"
#include "App/AppDelegate.h"
#include "App/AppState.h"
#include "App/UpdateManager.h"
#include "Capture/DisplayCoordinator.h"
#include "Settings/AppSettings.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "platform/BundleInfo.h"
#include "platform/DataFetcher.h"
#include "platform/fake/FakeAlertPresenter.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeLoginItemService.h"
#include "platform/fake/FakeScreenProvider.h"
#include "platform/fake/FakeWorkspace.h"
#include "platform/linux/XdgAutostartLoginItem.h"

#include "FakeStillCaptureSource.h"
#include "support/TemporarySettings.h"
#include "support/WaitFor.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Builds the bundle entries; updates switches only the feed address and the public key between
// filled and empty entries.
BundleInfo bundle(bool updates)
{
    return BundleInfo({ { BundleInfo::displayNameKey, "BrimlowDesktop" }, { BundleInfo::shortVersionKey, "1.0" },
        { BundleInfo::updateFeedKey, updates ? "file:///nonexistent/feed.json" : "" },
        { BundleInfo::updatePublicKeyKey, updates ? "AAAA" : "" } });
}

class MenuBarContentTest : public ::testing::Test, public TemporarySettings {
protected:
    // Members are built in declaration order, so screens exists before displays is built from it,
    // and every service exists before hub.
    MenuBarContentTest()
        : displays(screens, center)
        , hub(capture, settings, alerts, workspace, clipboard, [] {},
              { [this] { return settingsWindow; }, [] { return nullptr; }, [] { return nullptr; }, [] {} })
    {
        // The first argument is the display id, which the screen submenu later passes on to the
        // capture source.
        screens.setScreens({ FakeScreenProvider::screen(1, QRectF(0, 0, 1440, 900), 2.0, "Built-in Retina Display") });
    }

    // Each call replaces the fixture's update manager before building a menu over it. The openers
    // read the permissions window from its field at call time and count quit requests.
    std::unique_ptr<MenuBarContent> make(bool updates = false)
    {
        updateManager = std::make_unique<UpdateManager>(bundle(updates), DataFetcher::system(), alerts, workspace);
        return std::make_unique<MenuBarContent>(settings, displays, *updateManager, hub, workspace,
            MenuBarContent::Openers { [this] { return permissions; }, [this] { ++terminations; } });
    }
    // Renders each action as one line: separators as "---", checkable items prefixed with "[x] "
    // or "[ ] ", and " (disabled)" appended to disabled ones, so one list compares text, check
    // state and enablement at once.
    static QStringList labels(QMenu* menu)
    {
        QStringList result;
        for (QAction* a : menu->actions()) {
            QString text = a->isSeparator() ? "---" : a->text();
            if (a->isCheckable())
                text = (a->isChecked() ? "[x] " : "[ ] ") + text;
            if (!a->isEnabled())
                text += " (disabled)";
            result << text;
        }
        return result;
    }
    // Matches by prefix, so "Capture Area" finds "Capture Area\tCtrl+Shift+2" while "Capture
    // Screen" does not match "Capture Full Screen"; returns the first match or null.
    static QAction* find(QMenu* menu, const QString& prefix)
    {
        for (QAction* a : menu->actions()) {
            if (a->text().startsWith(prefix))
                return a;
        }
        return nullptr;
    }
    // Lets the deferred rebuild run.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    FakeScreenProvider screens;
    DisplayCoordinator displays;
    FakeStillCaptureSource capture;
    FakeAlertPresenter alerts;
    FakeWorkspace workspace;
    FakeClipboard clipboard;
    AppState hub;
    std::unique_ptr<UpdateManager> updateManager;
    QWidget* permissions = nullptr;
    QWidget* settingsWindow = nullptr;
    int terminations = 0;
};

} // namespace

TEST_F(MenuBarContentTest, WithDefaultsAndOneScreenTheMenuReadsTopToBottom)
{
    auto content = make();
    EXPECT_EQ(labels(content->menu()),
        (QStringList { "Capture Full Screen\tCtrl+Shift+1", "Capture Area\tCtrl+Shift+2",
            "Scrolling Capture\tCtrl+Shift+3", "Record Screen\tCtrl+Shift+4", "---", "[ ] Capture All Displays",
            "[ ] Launch at Startup", "---",
            /* no update item: its separators stand together */ "---", QString::fromUtf8("Permissions\u2026"),
            QString::fromUtf8("Settings\u2026"), "---", "About BrimlowDesktop", "Quit" }));
    EXPECT_EQ(find(content->menu(), "Settings")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(find(content->menu(), "Quit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The text after the tab is drawn in the shortcut column, where Qt puts "Ctrl+," and
    // "Ctrl+Q" of the items with key equivalents; the global shortcut keeps the key itself.
    EXPECT_TRUE(find(content->menu(), "Capture Full Screen")->shortcut().isEmpty()) << "the text is the label only";
}

TEST_F(MenuBarContentTest, ADisabledShortcutLeavesTheCommandWithoutItsText)
{
    auto content = make();
    // The binding is kept but marked disabled; after the rebuild the item stays in the menu with
    // no tab and key text.
    HotkeyBinding area = *settings.rawHotkey(HotkeyAction::captureArea);
    area.enabled = false;
    settings.setHotkey(area, HotkeyAction::captureArea);
    settle();
    EXPECT_NE(find(content->menu(), "Capture Area"), nullptr);
    EXPECT_EQ(find(content->menu(), "Capture Area")->text(), "Capture Area");
}

TEST_F(MenuBarContentTest, TheScreenSubmenuAppearsWithASecondScreenWithoutARestart)
{
    auto content = make();
    // With one screen there is no per-screen submenu, only Capture Full Screen.
    EXPECT_EQ(find(content->menu(), "Capture Screen"), nullptr);
    screens.setScreens({ FakeScreenProvider::screen(1, QRectF(0, 0, 1440, 900), 2.0, "Built-in Retina Display"),
        FakeScreenProvider::screen(2, QRectF(1440, 0, 2560.7, 1440.2), 1.0, "DELL U2720Q") });
    settle();
    QAction* submenu = find(content->menu(), "Capture Screen");
    ASSERT_NE(submenu, nullptr);
    ASSERT_NE(submenu->menu(), nullptr);
    // The submenu is inserted right after Capture Full Screen, at index 1.
    EXPECT_EQ(content->menu()->actions().indexOf(submenu), 1);
    EXPECT_EQ(labels(submenu->menu()),
        (QStringList { QString::fromUtf8("Built-in Retina Display (Main) \u2014 1440\u00D7900"),
            QString::fromUtf8("DELL U2720Q \u2014 2560\u00D71440") }));
    // Triggering the second entry captures that screen, and its display id 2 reaches the capture
    // source.
    submenu->menu()->actions()[1]->trigger();
    settle();
    ASSERT_TRUE(capture.lastScreen.has_value());
    EXPECT_EQ(capture.lastScreen->displayID, 2u);
}

TEST_F(MenuBarContentTest, ScreensWithTheSameNameAreNumbered)
{
    // Two screens share a name and get a 1-based number in list order, while the unique one keeps
    // its plain name; in both tests the screen at index 0 carries "(Main)", and the negative
    // origin of the third does not change its title.
    screens.setScreens({ FakeScreenProvider::screen(1, QRectF(0, 0, 1920, 1080), 1.0, "LG HDR 4K"),
        FakeScreenProvider::screen(2, QRectF(1920, 0, 1920, 1080), 1.0, "LG HDR 4K"),
        FakeScreenProvider::screen(3, QRectF(-1280, 0, 1280, 1024), 1.0, "Unique") });
    auto content = make();
    const QList<ScreenInfo> list = displays.screens();
    EXPECT_EQ(content->screenMenuTitle(0, list[0]), QString::fromUtf8("LG HDR 4K 1 (Main) \u2014 1920\u00D71080"));
    EXPECT_EQ(content->screenMenuTitle(1, list[1]), QString::fromUtf8("LG HDR 4K 2 \u2014 1920\u00D71080"));
    EXPECT_EQ(content->screenMenuTitle(2, list[2]), QString::fromUtf8("Unique \u2014 1280\u00D71024"));
}

TEST_F(MenuBarContentTest, TogglesShowAndChangeTheirSettings)
{
    auto content = make();
    // Each toggle writes its setting at once, and Launch at Startup also registers the login item
    // once; the checkmarks show only after settle, once the menu is rebuilt.
    find(content->menu(), "Capture All Displays")->trigger();
    EXPECT_TRUE(settings.captureAllDisplays());
    find(content->menu(), "Launch at Startup")->trigger();
    EXPECT_TRUE(settings.launchAtLogin());
    EXPECT_EQ(loginItems.registerCalls, 1);
    settle();
    EXPECT_TRUE(find(content->menu(), "Capture All Displays")->isChecked());
    EXPECT_TRUE(find(content->menu(), "Launch at Startup")->isChecked());
}

TEST_F(MenuBarContentTest, TheUpdateItemShowsWhenUpdatesAreOnAndFollowsCanCheck)
{
    // With updates on the item exists from the start but stays disabled until the manager reports
    // it can check, which happens on a later event turn.
    auto content = make(true);
    QAction* check = find(content->menu(), QString::fromUtf8("Check for Updates\u2026"));
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->isEnabled()) << "canCheck arrives on a later turn";
    ASSERT_TRUE(waitFor([&] {
        QAction* a = find(content->menu(), QString::fromUtf8("Check for Updates\u2026"));
        return a && a->isEnabled();
    }));
}

TEST_F(MenuBarContentTest, CommandItemsReachTheHub)
{
    auto content = make();
    // Both items go through the capture source, but only Capture Area counts as an interactive
    // capture.
    find(content->menu(), "Capture Full Screen")->trigger();
    find(content->menu(), "Capture Area")->trigger();
    settle();
    EXPECT_EQ(capture.captures, 2);
    EXPECT_EQ(capture.interactiveCaptures, 1);
    find(content->menu(), "Quit")->trigger();
    EXPECT_EQ(terminations, 1);
    QWidget walkthrough;
    permissions = &walkthrough;
    find(content->menu(), QString::fromUtf8("Permissions\u2026"))->trigger();
    EXPECT_TRUE(walkthrough.isVisible());
    // Tells the hub that every editor it lists has closed, so none is left open when the test
    // ends.
    for (const QUuid& id : hub.openEditorIDs())
        hub.editorDidClose(id);
}

TEST_F(MenuBarContentTest, SettingsAndQuitKeysWorkWhileTheMenuIsOpen)
{
    auto content = make();
    QWidget settingsPane;
    settingsWindow = &settingsPane;
    QMenu* menu = content->menu();
    // popup opens the menu without blocking, so each step waits until it is visible. Ctrl+, and
    // Ctrl+Q are taken by the open menu, which then closes, while Escape still only closes it
    // without quitting.
    menu->popup(QPoint(10, 10));
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
    QTest::keyClick(menu, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(settingsPane.isVisible());
    EXPECT_FALSE(menu->isVisible()) << "the menu closes, as after a click on the item";
    menu->popup(QPoint(10, 10));
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
    QTest::keyClick(menu, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(terminations, 1);
    // Other keys keep their menu meaning.
    menu->popup(QPoint(10, 10));
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(terminations, 1);
}

// Each hotkey action takes its own hub path: full screen captures one display, area runs the
// interactive capture, scrolling capture calls the fourth opener, and recording shows the panel
// that the third opener returns.
TEST(AppDelegateTest, TheDispatcherSendsEachShortcutToItsCommand)
{
    TemporarySettings store;
    AppSettings& settings = store.settings;
    settings.setDestinationPath(store.dir.path());
    settings.setOpenEditorAfterCapture(false);
    settings.setRevealAfterSave(false);
    FakeStillCaptureSource capture;
    FakeAlertPresenter alerts;
    FakeWorkspace workspace;
    FakeClipboard clipboard;
    int scrolls = 0;
    QWidget panel(nullptr, Qt::Tool);
    AppState hub(capture, settings, alerts, workspace, clipboard, [] {},
        { [] { return nullptr; }, [] { return nullptr; }, [&] { return &panel; }, [&] { ++scrolls; } });
    AppDelegate::dispatch(hub, HotkeyAction::captureScreen);
    AppDelegate::dispatch(hub, HotkeyAction::captureArea);
    AppDelegate::dispatch(hub, HotkeyAction::scrollCapture);
    AppDelegate::dispatch(hub, HotkeyAction::videoRecord);
    // False because Capture All Displays is off by default, as the menu test shows it unchecked.
    EXPECT_EQ(capture.lastAllDisplays, false);
    EXPECT_EQ(capture.interactiveCaptures, 1);
    EXPECT_EQ(scrolls, 1);
    EXPECT_TRUE(panel.isVisible());
}

TEST(AppDelegateTest, OnlyTheFirstLaunchTurnsLaunchAtLoginOn)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.path() + "/defaults.json");
    FakeLoginItemService loginItems;
    NotificationCenter center;
    {
        AppSettings first(defaults, loginItems, center);
        AppDelegate::configureLaunchAtLogin(first, loginItems);
        EXPECT_TRUE(first.hasConfiguredLaunchAtLogin());
        EXPECT_TRUE(first.launchAtLogin());
        EXPECT_EQ(loginItems.registerCalls, 1);
        first.setLaunchAtLogin(false); // the user switches it off
    }
    // The first configuration is stored in the defaults file, so a second AppSettings over the
    // same file sees it as done and keeps the user's off setting without registering again.
    AppSettings second(defaults, loginItems, center);
    AppDelegate::configureLaunchAtLogin(second, loginItems);
    EXPECT_FALSE(second.launchAtLogin());
    EXPECT_EQ(loginItems.registerCalls, 1);
}

namespace {

// A stand-in for an installed program: an executable file under <prefix>/bin.
QString installedProgram(const QString& prefix)
{
    // Creates the bin folder, writes a shell script header and adds owner execute permission, then
    // returns the program's path.
    const QString program = prefix + "/bin/brimlow-desktop";
    QDir().mkpath(prefix + "/bin");
    QFile file(program);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n");
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return program;
}

// Reads the whole autostart entry at entryPath as UTF-8, giving an empty string if the file cannot
// be opened.
QString entryText(const XdgAutostartLoginItem& item)
{
    QFile file(item.entryPath());
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

} // namespace

// Two copies of the program share one config home: the login item starts whichever copy
// started last, never one that may be gone.
TEST(AppDelegateTest, TheLoginItemFollowsTheProgramFromOnePrefixToAnother)
{
    QTemporaryDir dir;
    const QString autostart = dir.path() + "/config/autostart";
    // Both prefixes contain a space, and entries are compared with execLine of the path rather
    // than with a literal, so whatever escaping execLine applies is what the entry must hold.
    const QString a = installedProgram(dir.path() + "/prefix A");
    const QString b = installedProgram(dir.path() + "/prefix B");
    UserDefaults defaults(dir.path() + "/config/BrimlowDesktop/defaults.json");
    NotificationCenter center;
    {
        // The block ends copy A and its settings before B starts, as when one copy exits before
        // the other launches.
        XdgAutostartLoginItem fromA(autostart, a);
        AppSettings settings(defaults, fromA, center);
        AppDelegate::configureLaunchAtLogin(settings, fromA);
        EXPECT_TRUE(settings.launchAtLogin());
        EXPECT_TRUE(entryText(fromA).contains("Exec=" + XdgAutostartLoginItem::execLine(a)));
    }
    XdgAutostartLoginItem fromB(autostart, b);
    // An entry that starts the other path counts as not registered for B, which is what makes
    // configuration rewrite it for B.
    EXPECT_EQ(fromB.status(), LoginItemStatus::notRegistered) << "the entry starts the other copy";
    AppSettings settings(defaults, fromB, center);
    AppDelegate::configureLaunchAtLogin(settings, fromB);
    EXPECT_TRUE(settings.launchAtLogin());
    EXPECT_EQ(fromB.status(), LoginItemStatus::enabled);
    EXPECT_TRUE(entryText(fromB).contains("Exec=" + XdgAutostartLoginItem::execLine(b)))
        << entryText(fromB).toStdString();

    // Switched off by the user, the item stays off and untouched whichever copy starts.
    settings.setLaunchAtLogin(false);
    // Turning launch at login off removed the entry file, and copy A starting again must not
    // recreate it, hence the existence check.
    XdgAutostartLoginItem againFromA(autostart, a);
    AppSettings later(defaults, againFromA, center);
    AppDelegate::configureLaunchAtLogin(later, againFromA);
    EXPECT_FALSE(later.launchAtLogin());
    EXPECT_FALSE(QFile::exists(againFromA.entryPath()));
}
