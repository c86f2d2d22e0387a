#pragma once

#include <QString>

#include <functional>

// One command of the menu-bar menu: its title with the shortcut's display text beside it.
// The text is part of the label only; the item itself has no key equivalent.
struct MenuBarButton {
    QString title;
    QString hotkey; // empty without an enabled binding
    std::function<void()> action;

    // The title alone, or the title, three spaces and the shortcut.
    QString label() const { return hotkey.isEmpty() ? title : title + QStringLiteral("   ") + hotkey; }
};
