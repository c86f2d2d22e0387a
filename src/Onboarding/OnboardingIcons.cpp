#include "Onboarding/OnboardingIcons.h"

#include "base/TintedSvgIcon.h"

// A static library's resources are registered by an initialiser the linker drops unless
// something refers to it; this does.
static void registerOnboardingIcons()
{
    Q_INIT_RESOURCE(OnboardingIcons);
}

namespace {

struct SymbolRow {
    const char* symbol;
    const char* themeName;
};

// The state symbols carry meaning in their colour (green granted, orange restart), which a
// theme's icon would not keep, so they are always ours.
const SymbolRow symbols[] = {
    { "rectangle.dashed.badge.record", "media-record" },
    { "scroll", "input-mouse" },
    { "mic", "audio-input-microphone" },
    { "checkmark.circle.fill", "" },
    { "arrow.clockwise.circle.fill", "" },
};

const SymbolRow* find(const QString& symbol)
{
    for (const SymbolRow& row : symbols) {
        if (symbol == QLatin1String(row.symbol))
            return &row;
    }
    return nullptr;
}

constexpr int renderedSizes[] = { 16, 24, 32, 48, 64 };

} // namespace

bool OnboardingIcons::isKnown(const QString& symbol)
{
    return find(symbol) != nullptr;
}

QString OnboardingIcons::themeName(const QString& symbol)
{
    const SymbolRow* row = find(symbol);
    return row ? QString::fromLatin1(row->themeName) : QString();
}

QIcon OnboardingIcons::bundledIcon(const QString& symbol, const QColor& color)
{
    if (!isKnown(symbol))
        return QIcon();
    static const bool registered = (registerOnboardingIcons(), true);
    Q_UNUSED(registered);
    return TintedSvgIcon::render(QStringLiteral(":/onboarding/icons/%1.svg").arg(symbol), color, renderedSizes);
}

QIcon OnboardingIcons::icon(const QString& symbol, const QColor& color)
{
    const QIcon ours = bundledIcon(symbol, color);
    const QString name = themeName(symbol);
    if (name.isEmpty())
        return ours;
    return QIcon::fromTheme(name, ours);
}
