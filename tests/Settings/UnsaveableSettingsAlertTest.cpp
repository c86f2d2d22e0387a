/*
 * Checks that UnsaveableSettingsAlert, watching the same UserDefaults that AppSettings writes,
 * shows a single alert when the settings file cannot be written and nothing when it can. Failure
 * is forced by making the path unusable on disk before the store opens it, and then several
 * settings are changed. The alert must quote the path, state the problem and say that changes last
 * only for the session, while the store keeps answering with the new values.
 */
#include "Settings/UnsaveableSettingsAlert.h"
#include "Settings/AppSettings.h"
#include "base/NotificationCenter.h"
#include "base/SystemLog.h"
#include "base/UserDefaults.h"
#include "platform/fake/FakeAlertPresenter.h"
#include "platform/fake/FakeLoginItemService.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Settings that cannot reach the disk: the user is told once, where the file lives and why,
// and every change still takes effect for the rest of the session.
TEST(UnsaveableSettingsAlert, TheFirstFailedWriteAlertsOnceAndTheSettingsStillApply)
{
    // Sends SystemLog output to a sink that discards it for this test. The last line of the test
    // sets it back to empty.
    SystemLog::setSinkForTesting([](const QString&) {});
    QTemporaryDir dir;
    const struct {
        const char* name;
        QString path;
        void (*prepare)(const QString& path);
        const char* problem;
    } cases[] = {
        { "a folder in the file's place", dir.path() + "/a/defaults.json",
            [](const QString& path) { QDir().mkpath(path); }, "not a regular file" },
        { "a file in the folder's place", dir.path() + "/b/BrimlowDesktop/defaults.json",
            [](const QString& path) {
                // Makes the grandparent folder, then creates an empty file where the parent folder
                // belongs, so the folder that should hold the settings file cannot be made.
                QDir().mkpath(QFileInfo(QFileInfo(path).absolutePath()).absolutePath());
                QFile file(QFileInfo(path).absolutePath());
                file.open(QIODevice::WriteOnly);
            },
            "could not be created" },
    };
    for (const auto& c : cases) {
        c.prepare(c.path);
        UserDefaults defaults(c.path);
        FakeLoginItemService loginItems;
        NotificationCenter center;
        FakeAlertPresenter alerts;
        AppSettings settings(defaults, loginItems, center);
        UnsaveableSettingsAlert alert(defaults, alerts);

        // Three separate writes are made, yet exactly one alert is expected.
        settings.setCaptureAllDisplays(true);
        settings.setFormat(ImageFormat::jpeg);
        settings.refreshLaunchAtLogin();
        // waitFor polls because the alert may arrive on a later turn of the event loop. The extra
        // processEvents gives a second alert the chance to appear before the count is checked.
        ASSERT_TRUE(waitFor([&] { return !alerts.shown.empty(); })) << c.name;
        QCoreApplication::processEvents();
        ASSERT_EQ(alerts.shown.size(), 1u) << c.name;
        const AlertRequest& shown = alerts.shown.front();
        EXPECT_EQ(shown.title, "Settings cannot be saved");
        EXPECT_TRUE(shown.text.contains(QString::fromUtf8("“") + c.path + QString::fromUtf8("”")))
            << shown.text.toStdString();
        EXPECT_TRUE(shown.text.contains(c.problem)) << shown.text.toStdString();
        EXPECT_TRUE(shown.text.contains("only until BrimlowDesktop quits")) << shown.text.toStdString();
        EXPECT_TRUE(settings.captureAllDisplays()) << c.name;
        EXPECT_EQ(settings.format(), ImageFormat::jpeg) << c.name;
        // The value lives on in memory even though the file was never written.
        EXPECT_EQ(defaults.boolValue("captureAllDisplays"), true) << c.name;
    }
    SystemLog::setSinkForTesting({});
}

TEST(UnsaveableSettingsAlert, WritesThatLandShowNothing)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.path() + "/defaults.json");
    FakeLoginItemService loginItems;
    NotificationCenter center;
    FakeAlertPresenter alerts;
    AppSettings settings(defaults, loginItems, center);
    UnsaveableSettingsAlert alert(defaults, alerts);
    settings.setCaptureAllDisplays(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(alerts.shown.empty());
    // A second store read from the same path proves that the write reached the disk.
    EXPECT_TRUE(UserDefaults(dir.path() + "/defaults.json").boolValue("captureAllDisplays"));
}
