#pragma once

#include <QString>

#include <optional>

// Display texts of shortcuts: modifier symbols in the order ⌃⌥⇧⌘, then the key's name.
namespace KeyDisplay {

QString modifierString(quint32 carbonMask);
// The name of a US-layout virtual key code, or "Key <code>" for one without a name.
QString keyName(quint32 keyCode);
std::optional<QString> tableName(quint32 keyCode);
// Event modifier flags to the Carbon mask; caps lock, function, keypad and help are dropped.
quint32 carbonFlags(quint64 eventFlags);
QString bindingText(quint32 keyCode, quint32 carbonMask);

} // namespace KeyDisplay
