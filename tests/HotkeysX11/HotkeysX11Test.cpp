#include "Hotkeys/HotkeyManager.h"
#include "Settings/AppSettings.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "platform/fake/FakeLoginItemService.h"
#include "platform/linux/X11HotKeyService.h"

#include "support/TemporarySettings.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

constexpr quint32 shiftCommand = 0x300;

void xdotool(const QStringList& arguments)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0) << arguments.join(' ').toStdString();
}

void pressKeys(const QString& combination)
{
    xdotool({ QStringLiteral("key"), combination });
}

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

    void start()
    {
        manager = std::make_unique<HotkeyManager>(service, settings, center);
        manager->handler = [this](HotkeyAction action) { pressed.push_back(action); };
        manager->reload();
    }

    // Presses `combination` and waits until the handler has seen `count` presses in all.
    bool pressAndWait(const QString& combination, size_t count)
    {
        pressKeys(combination);
        return waitFor([&] { return pressed.size() >= count; });
    }

    X11HotKeyService service;
    std::unique_ptr<HotkeyManager> manager;
    std::vector<HotkeyAction> pressed;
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
    // The server's own key repeat, as a user has it, with a short delay to keep the test quick.
    constexpr int delayMs = 200;
    constexpr int intervalMs = 40;
    ASSERT_EQ(QProcess::execute(QStringLiteral("xset"),
                  { QStringLiteral("r"), QStringLiteral("rate"), QString::number(delayMs),
                      QString::number(1000 / intervalMs) }),
        0);
    ServerClock clock;
    const xcb_timestamp_t pressed = clock.now();
    xdotool({ QStringLiteral("keydown"), QStringLiteral("ctrl+shift+1") });
    // Held for the delay and several repeats, by the server's own clock.
    const bool held = waitFor([&] { return clock.now() - pressed > delayMs + 5 * intervalMs; });
    xdotool({ QStringLiteral("keyup"), QStringLiteral("ctrl+shift+1") });
    ASSERT_TRUE(held);
    // A later shortcut marks the end: every event of the hold has been seen by then.
    ASSERT_TRUE(pressAndWait("ctrl+shift+2", 2));
    EXPECT_EQ(this->pressed, (std::vector { HotkeyAction::captureScreen, HotkeyAction::captureArea }));
    QProcess::execute(QStringLiteral("xset"), { QStringLiteral("r"), QStringLiteral("rate") }); // the defaults again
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
