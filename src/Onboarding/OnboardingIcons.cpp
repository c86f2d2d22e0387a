#include "Onboarding/OnboardingIcons.h"

#include "UI/SymbolIconSet.h"

static void registerOnboardingIcons()
{
    Q_INIT_RESOURCE(OnboardingIcons);
}

namespace {

// The state symbols carry meaning in their colour (green granted, orange restart), which a
// theme's icon would not keep, so they are always ours.
constexpr SymbolIconSet::Symbol symbols[] = {
    { "rectangle.dashed.badge.record", "media-record" },
    { "scroll", "input-mouse" },
    { "mic", "audio-input-microphone" },
    { "checkmark.circle.fill", "" },
    { "arrow.clockwise.circle.fill", "" },
};

const SymbolIconSet& iconSet()
{
    static const SymbolIconSet set(QStringLiteral(":/onboarding/icons"), symbols, &registerOnboardingIcons);
    return set;
}

} // namespace

bool OnboardingIcons::isKnown(const QString& symbol)
{
    return iconSet().isKnown(symbol);
}

QString OnboardingIcons::themeName(const QString& symbol)
{
    return iconSet().themeName(symbol);
}

QIcon OnboardingIcons::bundledIcon(const QString& symbol, const QColor& color)
{
    return iconSet().bundledIcon(symbol, color);
}

QIcon OnboardingIcons::icon(const QString& symbol, const QColor& color)
{
    return iconSet().icon(symbol, color);
}
