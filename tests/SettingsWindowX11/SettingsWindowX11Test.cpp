#include "Hotkeys/HotkeyManager.h"
#include "Settings/AppSettings.h"
#include "SettingsWindow/GeneralSettingsTab.h"
#include "SettingsWindow/HotkeyRecorderView.h"
#include "SettingsWindow/HotkeyRow.h"
#include "SettingsWindow/HotkeysSettingsTab.h"
#include "SettingsWindow/SettingsView.h"
#include "SettingsWindow/SettingsWindowController.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "platform/HotKeyService.h"
#include "platform/fake/FakeHotKeyService.h"
#include "platform/fake/FakeLoginItemService.h"
#include "platform/fake/FakeOpenPanel.h"
#include "platform/fake/FakePermissionService.h"

#include "support/BuiltProgram.h"
#include "support/TemporaryHome.h"
#include "support/TemporarySettings.h"
#include "support/WaitFor.h"
#include "support/XTestDriver.h"
#include "support/XTestKeyboard.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

constexpr quint32 shiftCommand = HotkeyBinding::shiftMask | HotkeyBinding::commandMask;

// A settings store in a temporary file with the hot-key manager of the given desktop.
struct SettingsWorld : TemporarySettings {
    explicit SettingsWorld(HotKeyService& service)
        : hotkeys(service, settings, center)
    {
        hotkeys.reload();
    }
    SettingsServices services()
    {
        return SettingsServices { settings, loginItems, openPanel, permissions, hotkeys, [] {}, [] { return 0; } };
    }

    HotkeyManager hotkeys;
    FakeOpenPanel openPanel;
    FakePermissionService permissions;
};

} // namespace

// Our own grab of Ctrl+Shift+2 (Capture Area) would take the press before the field saw it;
// recording suspends our shortcuts, so the field gets it and the grabs come back afterwards.
TEST(SettingsWindowX11, RecordingTakesACombinationThatOurOwnShortcutHolds)
{
    SettingsWorld world(HotKeyService::system());
    XTestKeyboard keyboard;
    XTestDriver pointer;
    ASSERT_TRUE(keyboard.isConnected() && pointer.isConnected());
    ASSERT_TRUE(keyboard.tapIsTakenByAGrab('2', { XTestKeyboard::controlL, XTestKeyboard::shiftL }));

    SettingsWindowController controller(world.services());
    QWidget* window = controller.window();
    controller.view()->tabs()->setCurrentWidget(controller.view()->shortcuts());
    window->show();
    window->activateWindow();
    HotkeyRecorderView* field = controller.view()->shortcuts()->rows().front()->recorder();
    ASSERT_TRUE(waitFor([&] { return field->isVisible() && window->isActiveWindow(); }));

    pointer.move(field->mapToGlobal(field->rect().center()));
    pointer.press();
    pointer.release();
    ASSERT_TRUE(waitFor([&] { return field->isRecording(); }));
    EXPECT_TRUE(world.hotkeys.isSuspended());

    // Shift+2 is "@" on this layout: the field must name the key, not the character.
    keyboard.tap('2', { XTestKeyboard::controlL, XTestKeyboard::shiftL });
    ASSERT_TRUE(waitFor([&] { return !field->isRecording(); }));
    EXPECT_EQ(world.settings.rawHotkey(HotkeyAction::captureScreen), (HotkeyBinding { 19, shiftCommand, true }));
    EXPECT_FALSE(world.hotkeys.isSuspended());
    window->hide();
    QCoreApplication::processEvents();
    EXPECT_TRUE(keyboard.tapIsTakenByAGrab('2', { XTestKeyboard::controlL, XTestKeyboard::shiftL }))
        << "the grabs are back once recording ends";
}

namespace {

// The built program, driven like a user: menus by their keys, controls by pointer clicks
// at the places a window of the same build lays them out.
class SettingsEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_app.launch()) << m_app.errorString().toStdString();
        ASSERT_TRUE(m_keyboard.isConnected());
    }
    void TearDown() override { m_app.stop(); }

    bool running() const { return m_app.running(); }
    QString errors() { return m_app.errors(); }
    QStringList captures(const QString& pattern) const
    {
        return QDir(m_home.path() + "/Pictures/BrimlowDesktop").entryList({ pattern }, QDir::Files);
    }
    static QString visibleWindow(const QString& pattern)
    {
        QProcess search;
        search.start("xdotool", { "search", "--onlyvisible", "--name", pattern });
        search.waitForFinished(5000);
        return QString::fromLatin1(search.readAllStandardOutput()).split('\n').first().trimmed();
    }
    static void xdotool(const QStringList& arguments)
    {
        ASSERT_EQ(QProcess::execute("xdotool", arguments), 0) << arguments.join(' ').toStdString();
    }
    static void clickAt(const QString& window, QPoint inWindow)
    {
        xdotool({ "mousemove", "--window", window, QString::number(inWindow.x()), QString::number(inWindow.y()) });
        xdotool({ "click", "1" });
    }
    // The program's settings file as it is on disk now.
    QJsonObject stored() const
    {
        QFile file(m_home.configHome() + "/BrimlowDesktop/defaults.json");
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    QJsonObject storedHotkey(const QString& action) const
    {
        const QByteArray data
            = QByteArray::fromBase64(stored().value("hotkeys").toObject().value("$data").toString().toLatin1());
        return QJsonDocument::fromJson(data).object().value(action).toObject();
    }
    bool tapTakenByAGrab(quint32 keysym)
    {
        return m_keyboard.tapIsTakenByAGrab(keysym, { XTestKeyboard::controlL, XTestKeyboard::shiftL });
    }

    // Whether no client holds Ctrl+Shift+key: another client may grab it. Probed without
    // moving the keyboard focus, which a field that is recording needs.
    static bool comboIsFree(quint32 keysym)
    {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
        const uint16_t mask = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
        xcb_generic_error_t* error = xcb_request_check(connection,
            xcb_grab_key_checked(connection, 0, root, mask, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const bool free = error == nullptr;
        std::free(error);
        xcb_disconnect(connection); // drops the probe's grab
        return free;
    }

    TemporaryHome m_home;
    BuiltProgram m_app;
    XTestKeyboard m_keyboard;
};

// Where the controls sit inside the settings window: a window of the same build, laid out
// here without being shown, on the same server with the same fonts.
struct SettingsLayout {
    QPoint shortcutsTab, generalTab, fullScreenField, formatPicker;

    static SettingsLayout measure()
    {
        FakeHotKeyService service;
        SettingsWorld world(service);
        SettingsWindowController controller(world.services());
        QWidget* window = controller.window();
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->show();
        SettingsView* view = controller.view();
        auto centreOf = [&](QWidget* widget) { return widget->mapTo(window, widget->rect().center()); };
        SettingsLayout layout;
        QTabBar* bar = view->tabs()->tabBar();
        layout.generalTab = bar->mapTo(window, bar->tabRect(0).center());
        layout.shortcutsTab = bar->mapTo(window, bar->tabRect(1).center());
        QCoreApplication::processEvents();
        layout.formatPicker = centreOf(view->general()->formatPicker());
        view->tabs()->setCurrentIndex(1);
        QCoreApplication::processEvents();
        layout.fullScreenField = centreOf(view->shortcuts()->rows().front()->recorder());
        window->hide();
        return layout;
    }
};

} // namespace

TEST_F(SettingsEndToEndTest, FromTheEditorsMenuANewShortcutAndJpegForTheNextCapture)
{
    const SettingsLayout layout = SettingsLayout::measure();

    // A first capture opens an editor window, whose menus carry "Settings…" (Ctrl+,).
    ASSERT_TRUE(waitFor([&] { return !running() || tapTakenByAGrab('1'); }, 30000) && running())
        << errors().toStdString();
    ASSERT_TRUE(waitFor([&] { return captures("*.png").size() == 1; }, 30000)) << errors().toStdString();
    ASSERT_TRUE(waitFor([&] { return !visibleWindow("^Image Editor").isEmpty(); }, 30000));
    xdotool({ "key", "ctrl+comma" });
    QString settings;
    ASSERT_TRUE(waitFor([&] { return !(settings = visibleWindow("^Settings")).isEmpty(); }, 10000))
        << errors().toStdString();

    // Record Ctrl+Shift+9 for "Capture Full Screen".
    clickAt(settings, layout.shortcutsTab);
    clickAt(settings, layout.fullScreenField);
    // Recording has begun once the program has let go of its grabs.
    ASSERT_TRUE(waitFor([&] { return comboIsFree('1'); }, 10000)) << errors().toStdString();
    m_keyboard.tap('9', { XTestKeyboard::controlL, XTestKeyboard::shiftL });
    ASSERT_TRUE(waitFor([&] { return storedHotkey("captureScreen").value("keyCode").toInt() == 25; }, 10000))
        << QJsonDocument(storedHotkey("captureScreen")).toJson().toStdString() << errors().toStdString();
    EXPECT_EQ(storedHotkey("captureScreen").value("modifiers").toInt(), int(shiftCommand));

    // Switch the image format to JPEG.
    clickAt(settings, layout.generalTab);
    clickAt(settings, layout.formatPicker);
    xdotool({ "key", "Down", "Return" });
    ASSERT_TRUE(waitFor([&] { return stored().value("format").toString() == "jpeg"; }, 10000))
        << errors().toStdString();

    EXPECT_FALSE(tapTakenByAGrab('1')) << "the old shortcut is free again";
    ASSERT_TRUE(waitFor([&] { return !running() || tapTakenByAGrab('9'); }, 10000) && running());
    ASSERT_TRUE(waitFor([&] { return captures("*.jpg").size() == 1; }, 30000)) << errors().toStdString();
    EXPECT_EQ(captures("*.png").size(), 1) << "the old shortcut captured nothing";
}
