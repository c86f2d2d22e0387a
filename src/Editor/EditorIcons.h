#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// The editor's button symbols by their symbol names ("crop", "doc.on.doc"…). A symbol with a
// fitting name in the freedesktop icon naming scheme comes from the desktop's icon theme when the
// theme has it; every symbol also has a line drawing of ours, bundled with the program, drawn in
// the given colour, so every button has its icon without a theme.
namespace EditorIcons {

// Whether the symbol is one of ours (so icon() never comes back empty for it).
bool isKnown(const QString& symbol);
// The freedesktop name the symbol maps to, or an empty string.
QString themeName(const QString& symbol);
QIcon icon(const QString& symbol, const QColor& color);
// Our own drawing only, never the theme's.
QIcon bundledIcon(const QString& symbol, const QColor& color);

} // namespace EditorIcons
