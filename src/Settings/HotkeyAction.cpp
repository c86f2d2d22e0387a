#include "Settings/HotkeyAction.h"

namespace {

struct ActionRow {
    HotkeyAction action;
    const char* raw;
    const char* title;
};

constexpr ActionRow kActions[] = {
    { HotkeyAction::captureScreen, "captureScreen", "Capture Full Screen" },
    { HotkeyAction::captureArea, "captureArea", "Capture Area" },
    { HotkeyAction::scrollCapture, "scrollCapture", "Scrolling Capture" },
    { HotkeyAction::videoRecord, "videoRecord", "Record Screen" },
};

const ActionRow& row(HotkeyAction action)
{
    return kActions[static_cast<int>(action)];
}

} // namespace

QString HotkeyActions::rawValue(HotkeyAction action)
{
    return QString::fromLatin1(row(action).raw);
}

std::optional<HotkeyAction> HotkeyActions::fromRawValue(const QString& raw)
{
    for (const ActionRow& r : kActions) {
        if (raw == QLatin1String(r.raw))
            return r.action;
    }
    return std::nullopt;
}

QString HotkeyActions::title(HotkeyAction action)
{
    return QString::fromLatin1(row(action).title);
}

quint32 HotkeyActions::shortcutId(HotkeyAction action)
{
    return static_cast<quint32>(action) + 1;
}
