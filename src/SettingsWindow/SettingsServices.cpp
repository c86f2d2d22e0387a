/*
 * Assembles the services the running program gives the settings window: the shared settings and
 * hotkey manager, the system login-item, open-panel and permission services, and the platform's
 * beep and modifier-reading functions.
 */
#include "SettingsWindow/SettingsServices.h"

#include "Hotkeys/HotkeyManager.h"
#include "Settings/AppSettings.h"
#include "platform/KeyboardEvents.h"
#include "platform/LoginItemService.h"
#include "platform/OpenPanel.h"
#include "platform/PermissionService.h"
#include "platform/SystemBeep.h"

SettingsServices SettingsServices::system()
{
    return SettingsServices { AppSettings::shared(), LoginItemService::system(), OpenPanel::system(),
        PermissionService::system(), HotkeyManager::shared(), &SystemBeep::play,
        &KeyboardEvents::currentModifierFlags };
}
