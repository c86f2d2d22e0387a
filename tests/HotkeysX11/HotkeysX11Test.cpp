#include "Capture/OverlayWindow.h"
#include "Capture/SelectionOverlayController.h"
#include "Hotkeys/HotkeyManager.h"
#include "Settings/AppSettings.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "platform/fake/FakeLoginItemService.h"
#include "platform/linux/X11HotKeyService.h"

#include "ServerWithoutXkb.h"

#include "support/AwaitTask.h"
#include "support/TemporarySettings.h"
#include "support/WaitFor.h"
#include "support/XTestKeyboard.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>
#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

constexpr quint32 shiftCommand = 0x300;
constexpr quint32 XK_Escape = 0xff1b;

void xdotool(const QStringList& arguments)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0) << arguments.join(' ').toStdString();
}

void pressKeys(const QString& combination)
{
    xdotool({ QStringLiteral("key"), combination });
}

// Counts the presses of keys other than modifiers that reach a widget.
class KeyPresses : public QObject {
public:
    explicit KeyPresses(QWidget& widget) { widget.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Control && key != Qt::Key_Shift)
                ++count;
        }
        return false;
    }
};

// A second X client, holding grabs the way another application would.
class OtherClient {
public:
    OtherClient()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_symbols = xcb_key_symbols_alloc(m_connection);
    }
    ~OtherClient()
    {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }
    // The lock modifiers that are on now.
    uint16_t lockState()
    {
        xcb_query_pointer_reply_t* reply
            = xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr);
        const uint16_t mask = reply ? reply->mask : 0;
        free(reply);
        return mask & (XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2);
    }

    // Whether some client holds an active grab of the whole keyboard: this one cannot take it.
    bool keyboardIsGrabbed()
    {
        xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(m_connection,
            xcb_grab_keyboard(m_connection, 0, m_root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        const bool taken = reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
        if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) {
            xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
            free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        }
        free(reply);
        return taken;
    }

    // True when the server let this client grab the key with Ctrl+Shift (and `extra`).
    bool grabCtrlShift(xcb_keysym_t keysym, uint16_t extra = 0)
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        free(codes);
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(m_connection, 0, m_root,
            XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | extra, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(m_connection, cookie);
        free(error);
        return error == nullptr;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_key_symbols_t* m_symbols = nullptr;
};

// The X server's clock, read from the timestamp of a property change on a window of our own.
class ServerClock {
public:
    ServerClock()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    }
    ~ServerClock() { xcb_disconnect(m_connection); }

    xcb_timestamp_t now()
    {
        xcb_change_property(
            m_connection, XCB_PROP_MODE_APPEND, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(m_connection);
        while (xcb_generic_event_t* event = xcb_wait_for_event(m_connection)) {
            const bool property = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            const xcb_timestamp_t time = property ? reinterpret_cast<xcb_property_notify_event_t*>(event)->time : 0;
            free(event);
            if (property)
                return time;
        }
        return 0;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_window = 0;
};

xcb_keycode_t keycodeOf(xcb_keysym_t keysym)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    const xcb_keycode_t code = codes ? codes[0] : 0;
    free(codes);
    xcb_key_symbols_free(symbols);
    xcb_disconnect(connection);
    return code;
}

class HotkeysX11Test : public ::testing::Test, public TemporarySettings {
protected:
    // The X server outlives each test: leave Caps Lock and Num Lock off for the next one.
    void TearDown() override
    {
        const uint16_t locks = OtherClient().lockState();
        if (locks & XCB_MOD_MASK_LOCK)
            pressKeys("Caps_Lock");
        if (locks & XCB_MOD_MASK_2)
            pressKeys("Num_Lock");
    }

    void start() { start(service); }
    void start(HotKeyService& hotKeys)
    {
        manager = std::make_unique<HotkeyManager>(hotKeys, settings, center);
        manager->handler = [this](HotkeyAction action) { pressed.push_back(action); };
        manager->reload();
    }

    // Presses `combination` and waits until the handler has seen `count` presses in all.
    bool pressAndWait(const QString& combination, size_t count)
    {
        pressKeys(combination);
        return waitFor([&] { return pressed.size() >= count; });
    }

    // Taps Ctrl+Shift and `keysym` through XTest and waits until the handler has seen
    // `count` presses in all.
    bool tapAndWait(quint32 keysym, size_t count)
    {
        keyboard.tap(keysym, { XTestKeyboard::controlL, XTestKeyboard::shiftL });
        return waitFor([&] { return pressed.size() >= count; });
    }

    // Holds `combination` down through the server's own key repeat, as a user has it, with a
    // short delay to keep the test quick: for the delay and several repeats, by the
    // server's clock. `whileHeld` runs once the key repeats.
    bool hold(const QString& combination, const std::function<void()>& whileHeld = {})
    {
        constexpr int delayMs = 200;
        constexpr int intervalMs = 40;
        if (QProcess::execute(QStringLiteral("xset"),
                { QStringLiteral("r"), QStringLiteral("rate"), QString::number(delayMs),
                    QString::number(1000 / intervalMs) })
            != 0)
            return false;
        ServerClock clock;
        const xcb_timestamp_t start = clock.now();
        xdotool({ QStringLiteral("keydown"), combination });
        bool held = waitFor([&] { return clock.now() - start > delayMs + 3 * intervalMs; });
        if (held && whileHeld)
            whileHeld();
        const xcb_timestamp_t later = clock.now();
        held = held && waitFor([&] { return clock.now() - later > 3 * intervalMs; });
        xdotool({ QStringLiteral("keyup"), combination });
        QProcess::execute(QStringLiteral("xset"), { QStringLiteral("r"), QStringLiteral("rate") }); // the defaults
        return held;
    }

    // Handler calls that may still be queued have run: a later marker shortcut has arrived.
    void settleWith(quint32 markerKeysym)
    {
        const size_t before = pressed.size();
        ASSERT_TRUE(tapAndWait(markerKeysym, before + 1));
        ASSERT_EQ(pressed.back(), markerKeysym == '1' ? HotkeyAction::captureScreen : HotkeyAction::captureArea);
        pressed.pop_back();
    }

    X11HotKeyService service;
    std::unique_ptr<HotkeyManager> manager;
    std::vector<HotkeyAction> pressed;
    XTestKeyboard keyboard;
};

// The selection overlay up and holding the keyboard, as the shortcuts find it.
class HotkeysUnderTheOverlayTest : public HotkeysX11Test, public ::testing::WithParamInterface<SelectionMode> {
protected:
    void SetUp() override
    {
        start();
        selection.emplace(SelectionOverlayController::shared().begin(GetParam()));
        ASSERT_TRUE(waitFor([] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (qobject_cast<OverlayWindow*>(widget) && widget->isVisible()
                    && widget->windowHandle() == QGuiApplication::focusWindow())
                    return true;
            }
            return false;
        }));
        ASSERT_TRUE(waitFor([] { return OtherClient().keyboardIsGrabbed(); })) << "the overlay grabs the keyboard";
    }

    void TearDown() override
    {
        SelectionOverlayController::shared().handleRightClick();
        if (selection)
            waitFor([&] { return selection->isReady(); });
        HotkeysX11Test::TearDown();
    }

    bool overlayIsUp() const { return selection && !selection->isReady(); }

    std::optional<QCoro::Task<SelectionOutcome>> selection;
};

} // namespace

TEST_F(HotkeysX11Test, EveryDefaultShortcutReachesTheHandlerWithItsAction)
{
    start();
    EXPECT_TRUE(manager->registrationIssues().isEmpty()) << manager->registrationIssues().join('\n').toStdString();
    ASSERT_TRUE(pressAndWait("ctrl+shift+1", 1));
    ASSERT_TRUE(pressAndWait("ctrl+shift+2", 2));
    ASSERT_TRUE(pressAndWait("ctrl+shift+3", 3));
    ASSERT_TRUE(pressAndWait("ctrl+shift+4", 4));
    EXPECT_EQ(pressed,
        (std::vector { HotkeyAction::captureScreen, HotkeyAction::captureArea, HotkeyAction::scrollCapture,
            HotkeyAction::videoRecord }));
}

TEST_F(HotkeysX11Test, ShortcutsWorkWithCapsLockAndNumLockOn)
{
    start();
    pressKeys("Caps_Lock");
    ASSERT_TRUE(pressAndWait("ctrl+shift+1", 1));
    pressKeys("Num_Lock");
    ASSERT_TRUE(pressAndWait("ctrl+shift+2", 2));
    pressKeys("Caps_Lock");
    ASSERT_TRUE(pressAndWait("ctrl+shift+3", 3));
    pressKeys("Num_Lock");
    EXPECT_EQ(
        pressed, (std::vector { HotkeyAction::captureScreen, HotkeyAction::captureArea, HotkeyAction::scrollCapture }));
}

TEST_F(HotkeysX11Test, OtherModifiersDoNotMatch)
{
    start();
    pressKeys("ctrl+1");
    pressKeys("ctrl+shift+alt+1");
    ASSERT_TRUE(pressAndWait("ctrl+shift+4", 1)); // events arrive in order: the others came first
    EXPECT_EQ(pressed, std::vector { HotkeyAction::videoRecord });
}

TEST_F(HotkeysX11Test, ModifierTableMapsOptionToAltAndControlToSuper)
{
    settings.setHotkey(HotkeyBinding { 0, 0x800 | 0x100, true }, HotkeyAction::captureArea); // ⌥⌘A
    settings.setHotkey(HotkeyBinding { 122, 0x1000, true }, HotkeyAction::scrollCapture); // ⌃F1
    start();
    ASSERT_TRUE(pressAndWait("ctrl+alt+a", 1));
    ASSERT_TRUE(pressAndWait("super+F1", 2));
    EXPECT_EQ(pressed, (std::vector { HotkeyAction::captureArea, HotkeyAction::scrollCapture }));
}

TEST_F(HotkeysX11Test, ADisabledBindingIsNotGrabbed)
{
    HotkeyBinding area = *settings.rawHotkey(HotkeyAction::captureArea);
    area.enabled = false;
    settings.setHotkey(area, HotkeyAction::captureArea);
    start();
    pressKeys("ctrl+shift+2");
    ASSERT_TRUE(pressAndWait("ctrl+shift+3", 1));
    EXPECT_EQ(pressed, std::vector { HotkeyAction::scrollCapture });
    EXPECT_TRUE(OtherClient().grabCtrlShift('2')) << "a disabled binding leaves the combination free";
}

TEST_F(HotkeysX11Test, ADuplicateCombinationFailsWithOneIssueAndTheFirstKeepsWorking)
{
    settings.setHotkey(HotkeyBinding { 18, shiftCommand, true }, HotkeyAction::videoRecord);
    start();
    ASSERT_EQ(manager->registrationIssues(),
        QStringList { QString::fromUtf8("Could not register \u201CRecord Screen\u201D (X error 10) \u2014 another "
                                        "app may already own this shortcut") });
    ASSERT_TRUE(pressAndWait("ctrl+shift+1", 1));
    EXPECT_EQ(pressed, std::vector { HotkeyAction::captureScreen });
}

TEST_F(HotkeysX11Test, ACombinationAnotherClientGrabbedFailsAndLeavesNoPartialGrab)
{
    OtherClient other;
    ASSERT_TRUE(other.grabCtrlShift('3'));
    start();
    ASSERT_EQ(manager->registrationIssues().size(), 1);
    EXPECT_TRUE(manager->registrationIssues().first().startsWith(
        QString::fromUtf8("Could not register “Scrolling Capture” (X error 10)")));
    // The lock variants granted before the refusal were given back: anyone may take them.
    EXPECT_TRUE(OtherClient().grabCtrlShift('3', XCB_MOD_MASK_LOCK));
    EXPECT_TRUE(OtherClient().grabCtrlShift('3', XCB_MOD_MASK_2));
    ASSERT_TRUE(pressAndWait("ctrl+shift+4", 1));
    EXPECT_EQ(pressed, std::vector { HotkeyAction::videoRecord });
}

TEST_F(HotkeysX11Test, ChangingABindingReleasesTheOldCombination)
{
    start();
    settings.setHotkey(HotkeyBinding { 25, shiftCommand, true }, HotkeyAction::captureScreen); // ⇧⌘9
    EXPECT_TRUE(manager->registrationIssues().isEmpty());
    pressKeys("ctrl+shift+1");
    ASSERT_TRUE(pressAndWait("ctrl+shift+9", 1));
    EXPECT_EQ(pressed, std::vector { HotkeyAction::captureScreen });
    EXPECT_TRUE(OtherClient().grabCtrlShift('1'));
}

TEST_F(HotkeysX11Test, AHeldShortcutFiresOnceHoweverLongItIsHeld)
{
    start();
    EXPECT_TRUE(service.detectableAutoRepeat()) << "Xvfb grants it";
    ASSERT_TRUE(hold(QStringLiteral("ctrl+shift+1")));
    // A later shortcut marks the end: every event of the hold has been seen by then.
    ASSERT_TRUE(pressAndWait("ctrl+shift+2", 2));
    EXPECT_EQ(this->pressed, (std::vector { HotkeyAction::captureScreen, HotkeyAction::captureArea }));
}

// A server that does not grant detectable auto-repeat sends a held key as Release+Press pairs
// sharing one timestamp: those are repeats; a release and a later press are a second press.
TEST_F(HotkeysX11Test, ARepeatSentAsReleaseAndPressWithOneTimestampIsNotAPress)
{
    start();
    const auto key = [](uint8_t type, xcb_timestamp_t time) {
        xcb_key_press_event_t event {};
        event.response_type = type;
        event.detail = keycodeOf('1');
        event.time = time;
        event.state = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
        return event;
    };
    const std::pair<uint8_t, xcb_timestamp_t> events[] = {
        { XCB_KEY_PRESS, 1000 },
        { XCB_KEY_RELEASE, 1660 },
        { XCB_KEY_PRESS, 1660 }, // repeats
        { XCB_KEY_RELEASE, 1700 },
        { XCB_KEY_PRESS, 1700 },
        { XCB_KEY_RELEASE, 1720 }, // let go
        { XCB_KEY_PRESS, 1720 + 300 }, // pressed again
        { XCB_KEY_RELEASE, 2100 },
    };
    for (const auto& [type, time] : events) {
        const xcb_key_press_event_t event = key(type, time);
        service.handleEvent(reinterpret_cast<const xcb_generic_event_t*>(&event));
    }
    // The handler runs on a later turn of the main loop; a third call would come with the second.
    ASSERT_TRUE(waitFor([&] { return this->pressed.size() >= 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(this->pressed, (std::vector { HotkeyAction::captureScreen, HotkeyAction::captureScreen }));
}

TEST_F(HotkeysX11Test, TwoSeparatePressesFireTwice)
{
    start();
    pressKeys("ctrl+shift+1");
    ASSERT_TRUE(pressAndWait("ctrl+shift+1", 2));
    ASSERT_TRUE(pressAndWait("ctrl+shift+2", 3));
    EXPECT_EQ(
        pressed, (std::vector { HotkeyAction::captureScreen, HotkeyAction::captureScreen, HotkeyAction::captureArea }));
}

// A server without XKB (some VNC servers): asking it for detectable auto-repeat would make
// libxcb close the connection. The shortcuts work, and a held one, whose repeats then come
// as Release+Press pairs, still fires once.
TEST_F(HotkeysX11Test, OnAServerWithoutXkbShortcutsWorkAndAHeldOneFiresOnce)
{
    ServerWithoutXkb server;
    ASSERT_TRUE(server.isListening());
    {
        xcb_connection_t* probe = xcb_connect(server.displayName().constData(), nullptr);
        xcb_query_extension_reply_t* xkb
            = xcb_query_extension_reply(probe, xcb_query_extension(probe, 9, "XKEYBOARD"), nullptr);
        const bool hidden = xkb && !xkb->present;
        free(xkb);
        xcb_disconnect(probe);
        ASSERT_TRUE(hidden) << "the server seems to lack XKB";
    }
    X11HotKeyService withoutXkb(server.displayName());
    start(withoutXkb);
    EXPECT_TRUE(manager->registrationIssues().isEmpty()) << manager->registrationIssues().join('\n').toStdString();
    EXPECT_FALSE(withoutXkb.detectableAutoRepeat());
    ASSERT_TRUE(tapAndWait('1', 1));
    ASSERT_TRUE(hold(QStringLiteral("ctrl+shift+3")));
    ASSERT_TRUE(tapAndWait('4', 3));
    EXPECT_EQ(
        pressed, (std::vector { HotkeyAction::captureScreen, HotkeyAction::scrollCapture, HotkeyAction::videoRecord }));
    manager.reset(); // before the service it uses
}

// The overlay's active grab on Qt's connection takes every key from the passive grabs: the
// shortcuts still reach their handlers, once per press and once per hold, and the overlay's
// own Escape still cancels it.
TEST_P(HotkeysUnderTheOverlayTest, ShortcutsReachTheirHandlersOncePerPressAndEscapeStillCancels)
{
    ASSERT_TRUE(tapAndWait('3', 1));
    ASSERT_TRUE(tapAndWait('4', 2));
    ASSERT_TRUE(hold(QStringLiteral("ctrl+shift+3")));
    ASSERT_TRUE(tapAndWait('4', 4));
    EXPECT_EQ(pressed,
        (std::vector { HotkeyAction::scrollCapture, HotkeyAction::videoRecord, HotkeyAction::scrollCapture,
            HotkeyAction::videoRecord }));
    EXPECT_TRUE(overlayIsUp()) << "the overlay never saw the shortcuts as keys of its own";

    keyboard.tap(XK_Escape, {});
    ASSERT_TRUE(waitFor([&] { return selection->isReady(); }));
    EXPECT_TRUE(AwaitTask::result(std::move(*selection)).isCancelled());
    selection.reset();
    EXPECT_FALSE(OtherClient().keyboardIsGrabbed());
}

// The grab ends while the key is down: its repeats come through the passive grab from then
// on and its release may go to another client. Neither is another press, and the next real
// press counts.
TEST_P(HotkeysUnderTheOverlayTest, AGrabEndingDuringAHoldNeitherRepeatsThePressNorSwallowsTheNextOne)
{
    ASSERT_TRUE(hold(QStringLiteral("ctrl+shift+3"), [] { SelectionOverlayController::shared().handleRightClick(); }));
    ASSERT_TRUE(waitFor([&] { return selection->isReady(); }));
    ASSERT_TRUE(tapAndWait('3', 2));
    settleWith('1');
    EXPECT_EQ(pressed, (std::vector { HotkeyAction::scrollCapture, HotkeyAction::scrollCapture }));
}

// The grab ends while the key is down and the key comes up before any repeat: its release
// goes to whichever client has the focus then, never to us. The next press still counts.
TEST_P(HotkeysUnderTheOverlayTest, APressWhoseReleaseGoesToAnotherClientDoesNotSwallowTheNextOne)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xset"), { QStringLiteral("r"), QStringLiteral("off") }), 0);
    xdotool({ QStringLiteral("keydown"), QStringLiteral("ctrl+shift+3") });
    const bool seen = waitFor([&] { return pressed.size() == 1; });
    SelectionOverlayController::shared().handleRightClick();
    const bool ended = waitFor([&] { return selection->isReady() && !OtherClient().keyboardIsGrabbed(); });
    xdotool({ QStringLiteral("keyup"), QStringLiteral("ctrl+shift+3") });
    QProcess::execute(QStringLiteral("xset"), { QStringLiteral("r"), QStringLiteral("on") });
    ASSERT_TRUE(seen);
    ASSERT_TRUE(ended);
    // The user presses again a moment later (a key let go unseen and pressed again within
    // a tenth of a second or so would be taken as still held).
    ServerClock clock;
    const xcb_timestamp_t released = clock.now();
    ASSERT_TRUE(waitFor([&] { return clock.now() - released > 300; }));
    ASSERT_TRUE(tapAndWait('3', 2));
    settleWith('1');
    EXPECT_EQ(pressed, (std::vector { HotkeyAction::scrollCapture, HotkeyAction::scrollCapture }));
}

INSTANTIATE_TEST_SUITE_P(EachMode, HotkeysUnderTheOverlayTest,
    ::testing::Values(SelectionMode::area, SelectionMode::window, SelectionMode::areaOrWindow),
    [](const ::testing::TestParamInfo<SelectionMode>& info) {
        switch (info.param) {
        case SelectionMode::area:
            return std::string("Area");
        case SelectionMode::window:
            return std::string("Window");
        case SelectionMode::areaOrWindow:
            return std::string("AreaOrWindow");
        }
        return std::string();
    });

// An open pop-up menu (the tray menu is one) grabs the keyboard on Qt's connection: the
// shortcut acts once and closes the menu first, and the next press comes through the
// passive grab again.
TEST_F(HotkeysX11Test, AShortcutPressedWithAPopupMenuOpenActsOnceAndClosesTheMenu)
{
    start();
    QMenu menu;
    menu.addAction(QStringLiteral("Capture Screen"));
    const KeyPresses menuKeys(menu);
    menu.popup(QPoint(300, 300));
    ASSERT_TRUE(waitFor([] { return OtherClient().keyboardIsGrabbed(); })) << "the menu grabs the keyboard";

    ASSERT_TRUE(tapAndWait('1', 1));
    EXPECT_TRUE(waitFor([&] { return !menu.isVisible(); }));
    ASSERT_TRUE(tapAndWait('1', 2));
    settleWith('2');
    EXPECT_EQ(pressed, (std::vector { HotkeyAction::captureScreen, HotkeyAction::captureScreen }));
    EXPECT_EQ(menuKeys.count, 0) << "the menu did not see the key as its own";
}

// A window of ours with the keyboard focus and no grab: the passive grab takes the press
// before the window could, so it counts once, held or tapped, and the window gets no key.
TEST_F(HotkeysX11Test, AFocusedWindowOfOursNeitherCountsAPressTwiceNorReceivesIt)
{
    start();
    QLineEdit field;
    const KeyPresses fieldKeys(field);
    field.resize(300, 40);
    field.show();
    field.activateWindow();
    ASSERT_TRUE(waitFor([&] { return field.hasFocus() && field.windowHandle() == QGuiApplication::focusWindow(); }));

    ASSERT_TRUE(tapAndWait('3', 1));
    ASSERT_TRUE(hold(QStringLiteral("ctrl+shift+4")));
    settleWith('2');
    EXPECT_EQ(pressed, (std::vector { HotkeyAction::scrollCapture, HotkeyAction::videoRecord }));
    EXPECT_EQ(fieldKeys.count, 0);
}
