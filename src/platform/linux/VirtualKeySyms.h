#pragma once

#include <QtGlobal>

#include <optional>

// The X keysym of each US-layout virtual key code that a stored shortcut can name, and the
// way back from a pressed key to its code. Keys are found by keysym in the current keyboard
// map, so letters follow the user's layout.
namespace VirtualKeySyms {

std::optional<quint32> keysym(quint32 virtualKeyCode);
// The code of a key by the keysym of its unshifted level ("a", not "A"; "1", not "!").
std::optional<quint32> virtualKeyCode(quint32 keysym);
// The code by the key Qt reports, for presses that carry no X keycode.
std::optional<quint32> virtualKeyCodeForQtKey(int qtKey);

} // namespace VirtualKeySyms
