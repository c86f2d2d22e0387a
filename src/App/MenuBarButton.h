#pragma once

#include <QString>

#include <functional>

// One command of the menu-bar menu: its title with the shortcut's display text beside it.
// The text is part of the label only; the item itself has no key equivalent, as the global
// shortcut owns the key.
struct MenuBarButton {
    QString title;
    QString hotkey; // empty without an enabled binding
    std::function<void()> action;

    // The title alone, or the title, a tab and the shortcut: a menu shows the text after the
    // tab in its shortcut column, aligned with the key equivalents of the other items.
    QString label() const { return hotkey.isEmpty() ? title : title + QLatin1Char('\t') + hotkey; }
};
