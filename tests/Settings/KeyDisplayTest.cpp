/*
 * Fixes how KeyDisplay turns a stored key code and modifier mask into shortcut text. bindingText
 * is checked against a table of expected strings and against modifierString joined to keyName.
 * carbonFlags is checked to keep only four EventModifierFlags bits, and tableName is counted over
 * codes 0 to 255.
 */
#include "Settings/KeyDisplay.h"
#include "platform/EventModifierFlags.h"

#include <gtest/gtest.h>

// command reads as Ctrl, option as Alt, shift as Shift and control as Super, in the
// desktop's order and spelling.
TEST(KeyDisplay, BindingTextsAreWrittenTheDesktopsWay)
{
    // Whatever bits are set, the modifiers print in the fixed order Super, Ctrl, Alt, Shift. A
    // code with no table name falls back to "Key <code>", as 24 shows.
    const struct {
        quint32 key;
        quint32 mask;
        const char* text;
    } cases[] = {
        { 18, 0x300, "Ctrl+Shift+1" },
        { 0, 0x1000 | 0x800 | 0x200 | 0x100, "Super+Ctrl+Alt+Shift+A" },
        { 24, 0x100, "Ctrl+Key 24" },
        { 117, 0, "Del" },
        { 51, 0, "Backspace" },
        { 114, 0x100, "Ctrl+Ins" },
        { 116, 0, "PgUp" },
        { 42, 0x800, "Alt+\\" },
        { 50, 0, "`" },
        { 122, 0, "F1" },
        { 126, 0x1000, "Super+Up" },
        { 123, 0x200, "Shift+Left" },
        { 49, 0x100, "Ctrl+Space" },
        { 53, 0x10000, "Esc" },
        // The desktops' screenshot key and the logo key on its own.
        { 105, 0x200, "Shift+Print" },
        { 59, 0, "Super" },
    };
    // The key code is streamed so a failure names its row.
    for (const auto& c : cases)
        EXPECT_EQ(KeyDisplay::bindingText(c.key, c.mask), QString::fromUtf8(c.text)) << c.key;
}

TEST(KeyDisplay, ModifiersAndKeyNameJoinIntoTheBindingText)
{
    EXPECT_EQ(KeyDisplay::modifierString(0x300), "Ctrl+Shift+");
    EXPECT_EQ(KeyDisplay::modifierString(0x1000), "Super+");
    EXPECT_EQ(KeyDisplay::modifierString(0), "");
    EXPECT_EQ(KeyDisplay::modifierString(0x10000), "") << "bits outside the four modifiers are ignored";
    EXPECT_EQ(KeyDisplay::keyName(18), "1");
    EXPECT_EQ(KeyDisplay::keyName(10), "Key 10");
    // For every mask the hand-joined text must equal bindingText, so bindingText is exactly
    // modifierString followed by keyName.
    for (quint32 mask : { 0x100u, 0x900u, 0x1B00u })
        EXPECT_EQ(KeyDisplay::modifierString(mask) + KeyDisplay::keyName(36), KeyDisplay::bindingText(36, mask));
}

TEST(KeyDisplay, CarbonFlagsKeepOnlyTheFourModifiers)
{
    using namespace EventModifierFlags;
    // capsLock is dropped and only the bit for command is left.
    EXPECT_EQ(KeyDisplay::carbonFlags(command | capsLock), 0x100u);
    // function, numericPad and help are dropped, leaving the same four bits the combined mask
    // 0x1B00 holds.
    EXPECT_EQ(KeyDisplay::carbonFlags(control | option | shift | command | function | numericPad | help), 0x1B00u);
    EXPECT_EQ(KeyDisplay::carbonFlags(0), 0u);
}

TEST(KeyDisplay, TableHasSeventySixNames)
{
    int named = 0;
    // has_value converts to 0 or 1, so the sum counts the named codes. The listed codes are holes
    // that must stay unnamed.
    for (quint32 code = 0; code < 256; ++code)
        named += KeyDisplay::tableName(code).has_value();
    EXPECT_EQ(named, 76);
    for (quint32 code : { 10u, 24u, 27u, 52u, 65u })
        EXPECT_FALSE(KeyDisplay::tableName(code).has_value()) << code;
}
