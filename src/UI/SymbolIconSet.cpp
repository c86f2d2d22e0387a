/*
 * Resolves a symbol name to an icon, preferring the desktop theme's named icon and falling back to
 * a bundled SVG in the resource folder. Tinted versions are rendered by TintedSvgIcon at fixed
 * sizes. The symbol table is held as a span, so the array it views must outlive the set.
 */
#include "UI/SymbolIconSet.h"

#include "base/TintedSvgIcon.h"

namespace {

// The pixel sizes a tinted icon is rendered at.
constexpr int renderedSizes[] = { 16, 24, 32, 48, 64 };

} // namespace

SymbolIconSet::SymbolIconSet(QString resourceFolder, std::span<const Symbol> symbols, void (*registerResources)())
    : m_resourceFolder(std::move(resourceFolder))
    , m_symbols(symbols)
{
    registerResources();
}

const SymbolIconSet::Symbol* SymbolIconSet::find(const QString& symbol) const
{
    for (const Symbol& row : m_symbols) {
        // Exact, case-sensitive match by linear search through the table.
        if (symbol == QLatin1String(row.name))
            return &row;
    }
    return nullptr;
}

bool SymbolIconSet::isKnown(const QString& symbol) const
{
    return find(symbol) != nullptr;
}

QString SymbolIconSet::themeName(const QString& symbol) const
{
    const Symbol* row = find(symbol);
    return row ? QString::fromLatin1(row->themeName) : QString();
}

QIcon SymbolIconSet::bundledIcon(const QString& symbol, std::optional<QColor> color) const
{
    const QString path = QStringLiteral("%1/%2.svg").arg(m_resourceFolder, symbol);
    // Untinted, the icon is made from the path with no table lookup.
    if (!color)
        return QIcon(path);
    if (!isKnown(symbol))
        return QIcon();
    return TintedSvgIcon::render(path, *color, renderedSizes);
}

QIcon SymbolIconSet::icon(const QString& symbol, std::optional<QColor> color) const
{
    const QIcon ours = bundledIcon(symbol, color);
    const QString name = themeName(symbol);
    if (name.isEmpty())
        return ours;
    // fromTheme returns the bundled icon when the theme lacks the name: "video" tries the theme's
    // "camera-video" first.
    return QIcon::fromTheme(name, ours);
}
