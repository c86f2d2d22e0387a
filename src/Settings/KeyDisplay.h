#pragma once

#include <QString>

#include <optional>

// Display texts of shortcuts, written the desktop's way ("Ctrl+Shift+1"). Stored masks are
// the other desktop's: command reads as Ctrl, option as Alt, shift as Shift, control as Super.
namespace KeyDisplay {

// The modifiers of the mask in the desktop's order, each followed by "+" ("Ctrl+Shift+");
// empty for no modifier, so that modifierString(mask) + keyName(code) is the binding's text.
QString modifierString(quint32 carbonMask);
// The name of a US-layout virtual key code as the desktop writes it, or "Key <code>" for one
// without a name.
QString keyName(quint32 keyCode);
std::optional<QString> tableName(quint32 keyCode);
// Event modifier flags to the Carbon mask; caps lock, function, keypad and help are dropped.
quint32 carbonFlags(quint64 eventFlags);
// The whole text of a binding: modifierString followed by keyName.
QString bindingText(quint32 keyCode, quint32 carbonMask);

} // namespace KeyDisplay
