#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>

// One shortcut: a virtual key code and a Carbon modifier mask
// (command 0x100, shift 0x200, option 0x800, control 0x1000).
struct HotkeyBinding {
    static constexpr quint32 commandMask = 0x100;
    static constexpr quint32 shiftMask = 0x200;
    static constexpr quint32 optionMask = 0x800;
    static constexpr quint32 controlMask = 0x1000;

    quint32 keyCode = 0;
    quint32 modifiers = 0;
    bool enabled = true;

    // `enabled` takes no part in equality: a disabled binding is still the same shortcut.
    friend bool operator==(const HotkeyBinding& a, const HotkeyBinding& b)
    {
        return a.keyCode == b.keyCode && a.modifiers == b.modifiers;
    }
};

// Bindings keyed by action raw value. Unknown names are kept and written back.
using HotkeyMap = std::map<QString, HotkeyBinding>;

namespace HotkeyBindings {

HotkeyMap defaults();
// Compact JSON: {"captureScreen":{"keyCode":18,"modifiers":768,"enabled":true},…}
QByteArray encode(const HotkeyMap& bindings);
// Every binding needs all three members with the right types; any fault fails the whole.
std::optional<HotkeyMap> decode(const QByteArray& json);

} // namespace HotkeyBindings
