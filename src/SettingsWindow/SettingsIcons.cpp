/*
 * Maps the settings window's symbol names to icons through one SymbolIconSet over the
 * ":/settings/icons" resource folder, built on first use. The two status symbols have empty theme
 * names, so they always come from the bundled drawings.
 */
#include "SettingsWindow/SettingsIcons.h"

#include "UI/SymbolIconSet.h"

static void registerSettingsIcons()
{
    Q_INIT_RESOURCE(SettingsIcons);
}

namespace {

constexpr SymbolIconSet::Symbol symbols[] = {
    { "gearshape", "preferences-system" },
    { "keyboard", "preferences-desktop-keyboard" },
    { "lock.shield", "security-high" },
    { "video", "camera-video" },
    { "exclamationmark.triangle", "dialog-warning" },
    { "checkmark.circle.fill", "" },
    { "xmark.circle.fill", "" },
};

const SymbolIconSet& iconSet()
{
    // A function-local static: built on the first icon request, which is also when the resource
    // file gets registered, once.
    static const SymbolIconSet set(QStringLiteral(":/settings/icons"), symbols, &registerSettingsIcons);
    return set;
}

} // namespace

QIcon SettingsIcons::icon(const QString& symbol)
{
    return iconSet().icon(symbol);
}
