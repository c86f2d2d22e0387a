#pragma once

#include <QtGlobal>

#include <optional>

// The X keysym of each US-layout virtual key code that a stored shortcut can name. Keys
// are found by keysym in the current keyboard map, so letters follow the user's layout.
namespace VirtualKeySyms {

std::optional<quint32> keysym(quint32 virtualKeyCode);

} // namespace VirtualKeySyms
