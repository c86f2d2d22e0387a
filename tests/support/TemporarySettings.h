#pragma once

#include "Settings/AppSettings.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "platform/fake/FakeLoginItemService.h"

#include <QTemporaryDir>

// A real settings store in a temporary file, with a fake login-item service and a
// notification centre of its own, for tests that need settings but no desktop.
struct TemporarySettings {
    TemporarySettings()
        : defaults(dir.path() + QStringLiteral("/defaults.json"))
        , settings(defaults, loginItems, center)
    {
    }

    QTemporaryDir dir;
    UserDefaults defaults;
    FakeLoginItemService loginItems;
    NotificationCenter center;
    AppSettings settings;
};
