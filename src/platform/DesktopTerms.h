#pragma once

#include <QString>
#include <QStringView>
#include <Qt>

#include <span>

// Our texts were first written for another desktop and name its keys, programs and places.
// Here they name this desktop's counterparts instead and keep the rest of their words. Every
// such replacement is one row of one table, so each text stays traceable to its original.
namespace DesktopTerms {

struct Replacement {
    const char16_t* original;
    const char16_t* here;
};

// Longer phrases come before the words they contain, so the phrase wins.
std::span<const Replacement> table();

// The other desktop's modifier glyphs and the keys they stand for here: command is Ctrl,
// option Alt, shift Shift, control the logo key (Super).
struct ModifierGlyph {
    char16_t glyph;
    Qt::KeyboardModifier modifier;
};
std::span<const ModifierGlyph> modifierGlyphs();

// The text with every row of the table applied, in table order; then every shortcut written
// with the glyphs above ("⇧⌘Z") is written the desktop's way ("Ctrl+Shift+Z").
QString text(QStringView original);

// A shortcut the desktop's way: Qt's native key-sequence text, modifiers in its order, with
// the logo key named Super as desktops label it. Without a key the modifiers alone, each
// followed by "+" ("Ctrl+Shift+"), so that modifiers and key name join into the whole text.
QString shortcutText(Qt::KeyboardModifiers modifiers, Qt::Key key = Qt::Key(0));

} // namespace DesktopTerms
