#pragma once

#include <QtGlobal>

#include <optional>

class QKeyEvent;

// Key presses in the terms shortcuts are stored in: US-layout virtual key codes and the
// event modifier flags of EventModifierFlags.
namespace KeyboardEvents {

// The virtual key code of the key that was pressed, whatever modifiers were held (Shift+1 is
// the 1 key); nothing for a key that has no code.
std::optional<quint32> virtualKeyCode(const QKeyEvent& event);
// A press of a modifier or lock key alone (Shift, Ctrl, Alt, Super, Caps Lock…).
bool isModifierKey(const QKeyEvent& event);
// The modifier keys held right now, read from the keyboard rather than from the last event.
quint64 currentModifierFlags();

} // namespace KeyboardEvents
