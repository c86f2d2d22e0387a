/*
 * Maps each hotkey action to its stored raw name and its display title through one four-row table,
 * which a compile-time check holds to each case of allCases exactly once. The reverse lookup turns
 * a stored name back into an action, and the shortcut id comes from the action's place in
 * allCases.
 */
#include "Settings/HotkeyAction.h"

#include "base/CaseTable.h"

#include <algorithm>

namespace {

struct ActionRow {
    HotkeyAction key;
    const char* raw;
    const char* title;
};

constexpr std::array<ActionRow, 4> kActions { {
    { HotkeyAction::captureScreen, "captureScreen", "Capture Full Screen" },
    { HotkeyAction::captureArea, "captureArea", "Capture Area" },
    { HotkeyAction::scrollCapture, "scrollCapture", "Scrolling Capture" },
    { HotkeyAction::videoRecord, "videoRecord", "Record Screen" },
} };
static_assert(CaseTable::coversEachOnce(kActions, HotkeyActions::allCases));

} // namespace

QString HotkeyActions::rawValue(HotkeyAction action)
{
    return QString::fromLatin1(CaseTable::row(kActions, action).raw);
}

std::optional<HotkeyAction> HotkeyActions::fromRawValue(const QString& raw)
{
    // Matching is exact and case-sensitive, so "CaptureScreen" or " captureArea" gives nullopt.
    return CaseTable::caseWhere(kActions, [&raw](const ActionRow& row) { return raw == QLatin1String(row.raw); });
}

QString HotkeyActions::title(HotkeyAction action)
{
    return QString::fromLatin1(CaseTable::row(kActions, action).title);
}

quint32 HotkeyActions::shortcutId(HotkeyAction action)
{
    const auto position = std::find(allCases.begin(), allCases.end(), action) - allCases.begin();
    return static_cast<quint32>(position) + 1;
}
