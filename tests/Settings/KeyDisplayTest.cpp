#include "Settings/KeyDisplay.h"
#include "platform/EventModifierFlags.h"

#include <gtest/gtest.h>

TEST(KeyDisplay, BindingTexts)
{
    const struct {
        quint32 key;
        quint32 mask;
        const char* text;
    } cases[] = {
        {18, 0x300, "⇧⌘1"},
        {0, 0x1000 | 0x800 | 0x200 | 0x100, "⌃⌥⇧⌘A"},
        {24, 0x100, "⌘Key 24"},
        {117, 0, "⌦"},
        {42, 0x800, "⌥\\"},
        {50, 0, "`"},
        {122, 0, "F1"},
        {126, 0x1000, "⌃↑"},
        {53, 0x10000, "Esc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyDisplay::bindingText(c.key, c.mask), QString::fromUtf8(c.text)) << c.key;
}

TEST(KeyDisplay, CarbonFlagsKeepOnlyTheFourModifiers)
{
    using namespace EventModifierFlags;
    EXPECT_EQ(KeyDisplay::carbonFlags(command | capsLock), 0x100u);
    EXPECT_EQ(KeyDisplay::carbonFlags(control | option | shift | command | function | numericPad | help), 0x1B00u);
    EXPECT_EQ(KeyDisplay::carbonFlags(0), 0u);
}

TEST(KeyDisplay, TableHasSeventyFiveNames)
{
    int named = 0;
    for (quint32 code = 0; code < 256; ++code)
        named += KeyDisplay::tableName(code).has_value();
    EXPECT_EQ(named, 75);
    for (quint32 code : {10u, 24u, 27u, 52u, 65u})
        EXPECT_FALSE(KeyDisplay::tableName(code).has_value()) << code;
}
