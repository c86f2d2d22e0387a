/*
 * Tests the two-way mapping between virtual key codes and X keysyms, and how virtual key codes are
 * read from Qt key events. The first test walks codes 0 to 255, requires each mapped code to map
 * back to itself, and requires at least 75 mapped codes. The second builds QKeyEvents from a Qt
 * key and modifiers only, so KeyboardEvents must decide without a native keycode.
 */
#include "platform/linux/VirtualKeySyms.h"
#include "platform/KeyboardEvents.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

TEST(VirtualKeySyms, EveryKeyReadsTheSameBothWays)
{
    int keys = 0;
    // Codes without a keysym are skipped and not counted.
    for (quint32 code = 0; code < 256; ++code) {
        const std::optional<quint32> keysym = VirtualKeySyms::keysym(code);
        if (!keysym)
            continue;
        ++keys;
        EXPECT_EQ(VirtualKeySyms::virtualKeyCode(*keysym), code) << "code " << code;
    }
    EXPECT_GE(keys, 75) << "every key with a display name can be grabbed";
    EXPECT_FALSE(VirtualKeySyms::virtualKeyCode(0x21)) << "the shifted level (\"!\") is no key of its own";
}

TEST(KeyboardEvents, PressesWithoutAnXKeycodeAreReadByQtKey)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::optional<quint32> code;
    };
    // Ctrl+A and Shift+A both give 0: modifiers do not change the code of the key itself.
    const Case cases[] = {
        { Qt::Key_A, Qt::ControlModifier, 0 },
        { Qt::Key_A, Qt::ShiftModifier, 0 },
        { Qt::Key_1, Qt::NoModifier, 18 },
        { Qt::Key_F5, Qt::AltModifier, 96 },
        { Qt::Key_Backspace, Qt::NoModifier, 51 },
        { Qt::Key_Delete, Qt::NoModifier, 117 },
        { Qt::Key_Escape, Qt::NoModifier, 53 },
        { Qt::Key_Left, Qt::MetaModifier, 123 },
        { Qt::Key_QuoteLeft, Qt::ControlModifier, 50 },
        { Qt::Key_Print, Qt::ControlModifier, 105 },
        // A keypad key reaches Qt as the main key's code: it is only known through the keyboard map.
        { Qt::Key_1, Qt::KeypadModifier, std::nullopt },
        { Qt::Key_Exclam, Qt::ShiftModifier, std::nullopt },
    };
    for (const Case& c : cases) {
        // This constructor sets no native scan code, so only key and modifiers are available.
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(KeyboardEvents::virtualKeyCode(event), c.code) << std::hex << c.key;
    }
    // Control and left Super are modifier keys; A is not.
    EXPECT_TRUE(KeyboardEvents::isModifierKey(QKeyEvent(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier)));
    EXPECT_TRUE(KeyboardEvents::isModifierKey(QKeyEvent(QEvent::KeyPress, Qt::Key_Super_L, Qt::NoModifier)));
    EXPECT_FALSE(KeyboardEvents::isModifierKey(QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier)));
}
