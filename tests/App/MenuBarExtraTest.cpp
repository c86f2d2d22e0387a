/*
 * Checks the line printed at start when no tray exists: it lists every capture shortcut with its
 * keys and names the settings file path, and with all shortcuts cleared it says none is set.
 */
#include "App/MenuBarExtra.h"

#include "support/TemporarySettings.h"

#include <gtest/gtest.h>

// Without a tray host the program has no icon: the line at start names the way in.
TEST(MenuBarExtra, WithoutATrayTheStartLineNamesTheShortcutsAndTheSettingsFile)
{
    TemporarySettings store;
    AppSettings& settings = store.settings;
    EXPECT_EQ(MenuBarExtra::noTrayMessage(settings, "/home/u/.config/BrimlowDesktop/defaults.json"),
        "BrimlowDesktop: no system tray is available, so the program shows no icon and no menu; only its shortcuts "
        "reach it: Capture Full Screen Ctrl+Shift+1, Capture Area Ctrl+Shift+2, Scrolling Capture Ctrl+Shift+3, "
        "Record Screen Ctrl+Shift+4. Settings file: /home/u/.config/BrimlowDesktop/defaults.json");

    // Clearing every action's binding switches the message to its "none is set" form.
    for (HotkeyAction action : HotkeyActions::allCases)
        settings.setHotkey(std::nullopt, action);
    EXPECT_TRUE(MenuBarExtra::noTrayMessage(settings, "f").contains("reach it (none is set). Settings file: f"));
}
