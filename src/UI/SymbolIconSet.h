#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

#include <optional>
#include <span>

// A window's symbols by their symbol names ("gearshape", "mic"…): the desktop theme's icon
// where the freedesktop naming scheme has a fitting name, else our own drawing from the
// resource folder. A symbol whose colour carries its meaning has no theme name, so it is
// always ours.
class SymbolIconSet {
public:
    struct Symbol {
        const char* name;
        const char* themeName; // empty: always our own drawing
    };

    // `registerResources` registers the library's resource file, called once here: a static
    // library's resources are registered by an initialiser the linker drops unless something
    // refers to it.
    SymbolIconSet(QString resourceFolder, std::span<const Symbol> symbols, void (*registerResources)());

    bool isKnown(const QString& symbol) const;
    // The freedesktop name the symbol maps to, or an empty string when ours is always used.
    QString themeName(const QString& symbol) const;
    // Our drawing, in its own colours or, given a colour, painted in it. Unknown symbols
    // give an empty icon when tinted.
    QIcon bundledIcon(const QString& symbol, std::optional<QColor> color = std::nullopt) const;
    // The theme's icon when the theme has it, else ours.
    QIcon icon(const QString& symbol, std::optional<QColor> color = std::nullopt) const;

private:
    const Symbol* find(const QString& symbol) const;

    QString m_resourceFolder;
    std::span<const Symbol> m_symbols;
};
