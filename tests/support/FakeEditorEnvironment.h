#pragma once

#include "Editor/EditorServices.h"
#include "Settings/AppSettings.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "platform/fake/FakeAlertPresenter.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeLoginItemService.h"
#include "platform/fake/FakeSavePanel.h"
#include "platform/fake/FakeWorkspace.h"

#include <QTemporaryDir>

// Settings in a temporary folder and fakes for every platform service an editor uses,
// shared by the editor's tests and benchmarks.
struct FakeEditorEnvironment {
    QTemporaryDir dir;
    UserDefaults defaults { dir.path() + QStringLiteral("/defaults.json") };
    FakeLoginItemService loginItems;
    NotificationCenter center;
    AppSettings settings { defaults, loginItems, center };
    FakeClipboard clipboard;
    FakeSavePanel savePanel;
    FakeAlertPresenter alerts;
    FakeWorkspace workspace;

    EditorServices services() { return { settings, clipboard, savePanel, alerts, workspace }; }
};
