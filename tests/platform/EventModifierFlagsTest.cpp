/*
 * Checks fromQt: Qt's Control becomes command, Alt option, Shift shift, Meta control, Keypad
 * numericPad; combinations OR together and no modifier gives zero.
 */
#include "platform/EventModifierFlags.h"

#include <gtest/gtest.h>

TEST(EventModifierFlags, QtModifiersMapToTheDesktopMeanings)
{
    using namespace EventModifierFlags;
    EXPECT_EQ(fromQt(Qt::ControlModifier), command);
    EXPECT_EQ(fromQt(Qt::AltModifier), option);
    EXPECT_EQ(fromQt(Qt::ShiftModifier), shift);
    EXPECT_EQ(fromQt(Qt::MetaModifier), control);
    EXPECT_EQ(fromQt(Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier), command | shift | numericPad);
    EXPECT_EQ(fromQt(Qt::NoModifier), 0u);
}
