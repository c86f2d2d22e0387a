#pragma once

#include <QString>

#include <array>
#include <optional>

// The four global commands, in their fixed order (the order also gives shortcut ids 1 to 4).
enum class HotkeyAction { captureScreen, captureArea, scrollCapture, videoRecord };

namespace HotkeyActions {

inline constexpr std::array<HotkeyAction, 4> allCases { HotkeyAction::captureScreen, HotkeyAction::captureArea,
    HotkeyAction::scrollCapture, HotkeyAction::videoRecord };

// The raw value, equal to the case name; also the action's id.
QString rawValue(HotkeyAction action);
std::optional<HotkeyAction> fromRawValue(const QString& raw);
QString title(HotkeyAction action);
// Position in allCases plus one.
quint32 shortcutId(HotkeyAction action);

} // namespace HotkeyActions
