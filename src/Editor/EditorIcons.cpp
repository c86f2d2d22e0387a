#include "Editor/EditorIcons.h"

#include "base/TintedSvgIcon.h"

// Resources of a static library are registered by an initialiser that the linker drops unless
// something refers to it; this does.
static void registerEditorIcons()
{
    Q_INIT_RESOURCE(EditorIcons);
}

namespace {

struct SymbolRow {
    const char* symbol;
    const char* themeName; // empty when the naming scheme has no fitting name
};

const SymbolRow symbols[] = {
    { "doc.on.doc", "edit-copy" },
    { "square.and.arrow.down", "document-save" },
    { "pin", "" },
    { "pin.fill", "" },
    { "arrow.up.left.and.arrow.down.right", "" },
    { "crop", "" },
    { "hand.draw", "" },
    { "textformat", "" },
    { "list.number", "" },
    { "rectangle", "" },
    { "minus", "" },
    { "arrow.up.right", "" },
    { "scribble", "" },
    { "camera.macro", "" },
    { "squareshape.split.3x3", "" },
    { "ellipsis.circle", "" },
    { "arrow.uturn.backward", "edit-undo" },
    { "arrow.uturn.forward", "edit-redo" },
    { "chevron.down", "" },
    { "minus.magnifyingglass", "zoom-out" },
    { "plus.magnifyingglass", "zoom-in" },
    { "rectangle.dashed", "zoom-fit-best" },
    { "arrow.down.circle", "" },
    { "checkmark", "" },
};

const SymbolRow* find(const QString& symbol)
{
    for (const SymbolRow& row : symbols) {
        if (symbol == QLatin1String(row.symbol))
            return &row;
    }
    return nullptr;
}

// Pixel sizes rendered for each drawing: enough for toolbar buttons on normal and double-density screens.
constexpr int renderedSizes[] = { 16, 24, 32, 48 };

} // namespace

bool EditorIcons::isKnown(const QString& symbol)
{
    return find(symbol) != nullptr;
}

QString EditorIcons::themeName(const QString& symbol)
{
    const SymbolRow* row = find(symbol);
    return row ? QString::fromLatin1(row->themeName) : QString();
}

QIcon EditorIcons::bundledIcon(const QString& symbol, const QColor& color)
{
    if (!isKnown(symbol))
        return QIcon();
    static const bool registered = (registerEditorIcons(), true);
    Q_UNUSED(registered);
    return TintedSvgIcon::render(QStringLiteral(":/editor/icons/%1.svg").arg(symbol), color, renderedSizes);
}

QIcon EditorIcons::icon(const QString& symbol, const QColor& color)
{
    const QIcon ours = bundledIcon(symbol, color);
    const QString name = themeName(symbol);
    if (name.isEmpty())
        return ours;
    return QIcon::fromTheme(name, ours);
}
