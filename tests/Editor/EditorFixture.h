/*
 * Gives every editor test a temporary folder, the settings and the fake platform services from
 * FakeEditorEnvironment, with the save destination set to a shots folder inside it. makeModel
 * builds an EditorViewModel over an image, optionally naming a file where the capture was saved
 * automatically. path turns a relative name into a path in the temporary folder.
 */
#pragma once

#include "support/FakeEditorEnvironment.h"

#include "Editor/EditorServices.h"
#include "Editor/EditorViewModel.h"
#include "Settings/AppSettings.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "platform/fake/FakeAlertPresenter.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeLoginItemService.h"
#include "platform/fake/FakeSavePanel.h"
#include "platform/fake/FakeWorkspace.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// Settings in a temporary folder and fakes for every platform service an editor uses.
class EditorFixture : public ::testing::Test, protected FakeEditorEnvironment {
protected:
    EditorFixture() { settings.setDestinationPath(dir.path() + QStringLiteral("/shots")); }

    // Without autoSaved, the new model holds the only copy of the capture.
    std::unique_ptr<EditorViewModel> makeModel(const QImage& image, std::optional<QUrl> autoSaved = std::nullopt)
    {
        return std::make_unique<EditorViewModel>(image, QStringLiteral("Selected area"), autoSaved, services());
    }
    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
};
