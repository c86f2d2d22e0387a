#pragma once

#include <Qt>
#include <QtGlobal>

// Keyboard-event modifier flags with the bit values the stored shortcuts were defined
// against. On Linux: command is Ctrl, option is Alt, shift is Shift, control is Super.
namespace EventModifierFlags {

constexpr quint64 capsLock = 0x10000;
constexpr quint64 shift = 0x20000;
constexpr quint64 control = 0x40000;
constexpr quint64 option = 0x80000;
constexpr quint64 command = 0x100000;
constexpr quint64 numericPad = 0x200000;
constexpr quint64 help = 0x400000;
constexpr quint64 function = 0x800000;

quint64 fromQt(Qt::KeyboardModifiers modifiers);

} // namespace EventModifierFlags
