#include "SettingsWindow/SettingsIcons.h"

// Resources of a static library are registered by an initialiser that the linker drops unless
// something refers to it; this does.
static void registerSettingsIcons()
{
    Q_INIT_RESOURCE(SettingsIcons);
}

namespace {

struct SymbolRow {
    const char* symbol;
    const char* themeName; // empty: always our own drawing
};

constexpr SymbolRow symbols[] = {
    { "gearshape", "preferences-system" },
    { "keyboard", "preferences-desktop-keyboard" },
    { "lock.shield", "security-high" },
    { "video", "camera-video" },
    { "exclamationmark.triangle", "dialog-warning" },
    { "checkmark.circle.fill", "" },
    { "xmark.circle.fill", "" },
};

} // namespace

QIcon SettingsIcons::icon(const QString& symbol)
{
    static const bool registered = (registerSettingsIcons(), true);
    Q_UNUSED(registered);
    const QIcon ours(QStringLiteral(":/settings/icons/%1.svg").arg(symbol));
    for (const SymbolRow& row : symbols) {
        if (symbol == QLatin1String(row.symbol) && *row.themeName)
            return QIcon::fromTheme(QString::fromLatin1(row.themeName), ours);
    }
    return ours;
}
