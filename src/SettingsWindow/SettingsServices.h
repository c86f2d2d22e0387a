#pragma once

#include <QtGlobal>

#include <functional>

class AppSettings;
class HotkeyManager;
class LoginItemService;
class OpenPanel;
class PermissionService;

// What the settings window works with; system() gives the real ones, tests their fakes.
struct SettingsServices {
    AppSettings& settings;
    LoginItemService& loginItems;
    OpenPanel& openPanel;
    PermissionService& permissions;
    HotkeyManager& hotkeys;
    // The alert sound for a refused shortcut.
    std::function<void()> beep;
    // The modifier keys held right now, as event modifier flags.
    std::function<quint64()> currentModifierFlags;

    static SettingsServices system();
};
