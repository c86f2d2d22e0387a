/*
 * Wires the editor's symbol names to one shared SymbolIconSet, whose drawings come from the
 * :/editor/icons resource; each public function forwards to that set.
 */
#include "Editor/EditorIcons.h"

#include "UI/SymbolIconSet.h"

// Registers the EditorIcons resource; it is kept at file scope because Q_INIT_RESOURCE cannot be
// used inside a namespace.
static void registerEditorIcons()
{
    Q_INIT_RESOURCE(EditorIcons);
}

namespace {

// Each row pairs a symbol name with its freedesktop theme name; an empty theme name means only the
// bundled drawing exists.
constexpr SymbolIconSet::Symbol symbols[] = {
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

const SymbolIconSet& iconSet()
{
    // Built on the first call only, with thread-safe static initialisation, and shared by every
    // caller after that.
    static const SymbolIconSet set(QStringLiteral(":/editor/icons"), symbols, &registerEditorIcons);
    return set;
}

} // namespace

bool EditorIcons::isKnown(const QString& symbol)
{
    return iconSet().isKnown(symbol);
}

QString EditorIcons::themeName(const QString& symbol)
{
    return iconSet().themeName(symbol);
}

QIcon EditorIcons::bundledIcon(const QString& symbol, const QColor& color)
{
    return iconSet().bundledIcon(symbol, color);
}

QIcon EditorIcons::icon(const QString& symbol, const QColor& color)
{
    return iconSet().icon(symbol, color);
}
