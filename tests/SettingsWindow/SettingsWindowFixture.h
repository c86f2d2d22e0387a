#pragma once

#include "Hotkeys/HotkeyManager.h"
#include "Settings/AppSettings.h"
#include "SettingsWindow/SettingsServices.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "platform/EventModifierFlags.h"
#include "platform/fake/FakeHotKeyService.h"
#include "platform/fake/FakeLoginItemService.h"
#include "platform/fake/FakeOpenPanel.h"
#include "platform/fake/FakePermissionService.h"

#include "support/TemporarySettings.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A settings store in a temporary file, the hot-key manager on a fake desktop, and fakes for
// every panel and question, so the settings window can be built and driven without a desktop.
class SettingsWindowFixture : public ::testing::Test, public TemporarySettings {
protected:
    SettingsWindowFixture()
        : hotkeys(hotKeyService, settings, center)
    {
        hotkeys.reload();
    }

    SettingsServices services()
    {
        return SettingsServices { settings, loginItems, openPanel, permissions, hotkeys, [this] { ++beeps; },
            [this] { return heldModifiers; } };
    }

    // Store changes reach the tabs on the next turn of the event loop.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    static QString accessibleName(QObject* object)
    {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
        return accessible ? accessible->text(QAccessible::Name) : QString();
    }

    // A picker's row label. On Linux Qt names a picker by its current entry and ties the
    // row's label to it as the "labelled by" relation, which screen readers announce.
    static QString labelOf(QObject* object)
    {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
        if (!accessible)
            return QString();
        for (const auto& [other, relation] : accessible->relations(QAccessible::Label))
            return other->text(QAccessible::Name);
        return QString();
    }

    FakeHotKeyService hotKeyService;
    HotkeyManager hotkeys;
    FakeOpenPanel openPanel;
    FakePermissionService permissions;
    int beeps = 0;
    quint64 heldModifiers = 0;
};
