/*
 * Drives AppState, held as hub, with fakes for the capture source, alerts, workspace and
 * clipboard, and checks what each command leads to: the permission gate, the failure alerts, the
 * editor's title, the clipboard, the saved file and what follows a save. The fixture points the
 * capture folder into a temporary directory, so savedFiles() counts what a command wrote, and
 * hands AppState lambdas over its own window pointers, so a test can set a window after the hub is
 * built. Commands finish through posted events, so each test calls settle() before looking, and
 * the destructor closes any editor left open.
 */
#include "App/AppState.h"
#include "Capture/CaptureError.h"
#include "Settings/AppSettings.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "platform/BundleInfo.h"
#include "platform/fake/FakeAlertPresenter.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeLoginItemService.h"
#include "platform/fake/FakeWorkspace.h"

#include "FakeStillCaptureSource.h"
#include "support/FailingFileSystem.h"
#include "support/TemporarySettings.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// The gate's body with the app's name left as %1; tests fill it with the bundle's display name, or
// with "this app" when that name is not text.
const QString capturePermissionText = QString::fromUtf8(
    "Grant this app access in the desktop's settings (screen sharing and privacy) (tick %1).\n\nOnce it is ticked, "
    "click \u201CRestart App\u201D \u2014 the system only reports the permission to an app when that app starts, so "
    "without reopening it the app still sees no access and keeps asking.");

// Titles of the visible image editor main windows, sorted so a comparison does not depend on the
// order of the top-level widgets.
QStringList editorTitles()
{
    QStringList titles;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(w) && w->isVisible() && w->windowTitle().startsWith("Image Editor"))
            titles << w->windowTitle();
    }
    titles.sort();
    return titles;
}

class AppStateTest : public ::testing::Test, public TemporarySettings {
protected:
    // The relaunch callback only counts calls, so a test can see which alert button asked for a
    // restart.
    AppStateTest()
        : hub(
            capture, settings, alerts, workspace, clipboard, [this] { ++relaunches; }, windows())
    {
        // A subfolder that does not exist yet: the first save has to create it, and savedFiles()
        // lists only the files written there.
        settings.setDestinationPath(dir.path() + "/Captures");
    }
    // Closes the editors still open, then delivers deferred deletes, so their windows do not
    // outlive the fixture.
    ~AppStateTest() override
    {
        for (const QUuid& id : hub.openEditorIDs())
            hub.editorDidClose(id);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Each getter reads the fixture's pointer when called, not when the hub is built, so a window
    // a test sets later is seen; the last lambda only counts scroll-capture selections.
    AppState::Windows windows()
    {
        return { [this] { return settingsWindow; }, [this] { return aboutWindow; }, [this] { return recordingPanel; },
            [this] { ++scrollSelections; } };
    }
    QStringList savedFiles() const { return QDir(dir.path() + "/Captures").entryList(QDir::Files); }
    // The commands' tasks finish at once on the fake; what they post runs on the next turns.
    static void settle()
    {
        // Three turns rather than one, because what runs on one turn can post further work for the
        // next.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    void makeSavingFail()
    {
        // A plain file where a folder is expected: creating Captures under it fails, so every save
        // fails without changing any permissions.
        QFile blocker(dir.path() + "/not-a-folder");
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        settings.setDestinationPath(blocker.fileName() + "/Captures");
    }

    FakeStillCaptureSource capture;
    FakeAlertPresenter alerts;
    FakeWorkspace workspace;
    FakeClipboard clipboard;
    int relaunches = 0;
    int scrollSelections = 0;
    QWidget* settingsWindow = nullptr;
    QWidget* aboutWindow = nullptr;
    QWidget* recordingPanel = nullptr;
    // Declared last among the members, so it is built after the fakes it takes by reference and
    // destroyed before them.
    AppState hub;
};

} // namespace

TEST_F(AppStateTest, MissingAccessShowsTheGateAndEachButtonDoesItsOneThing)
{
    capture.accessGranted = false;
    // Each alert button and what it must cause: 0 opens the desktop's settings through the capture
    // source, 1 asks for a relaunch, 2 closes with neither.
    struct Case {
        int button;
        int settingsOpened;
        int relaunches;
    } cases[] = { { 0, 1, 0 }, { 1, 0, 1 }, { 2, 0, 0 } };
    for (const Case& c : cases) {
        alerts.shown.clear();
        workspace.opened.clear();
        capture.accessSettingsOpened = 0;
        relaunches = 0;
        alerts.answers = { c.button };
        // Each round resets the counters and queues the answer the alert will return; the capture
        // itself never runs, so nothing is saved, while access is requested once a round, three in
        // all.
        hub.captureScreenNow();
        settle();
        ASSERT_EQ(alerts.shown.size(), 1u) << c.button;
        EXPECT_EQ(alerts.shown[0].title, "Screen Recording permission required");
        EXPECT_EQ(alerts.shown[0].text, capturePermissionText.arg("BrimlowDesktop"));
        EXPECT_EQ(alerts.shown[0].buttons, (QStringList { "Open Desktop Settings", "Restart App", "Close" }));
        EXPECT_EQ(capture.accessSettingsOpened, c.settingsOpened) << c.button;
        // The settings are opened by the capture source, not by handing a URL to the workspace.
        EXPECT_TRUE(workspace.opened.empty()) << "no address of another desktop's settings";
        EXPECT_EQ(relaunches, c.relaunches) << c.button;
    }
    EXPECT_EQ(capture.accessRequests, 3);
    EXPECT_EQ(capture.captures, 0);
    EXPECT_TRUE(savedFiles().isEmpty());
}

TEST_F(AppStateTest, TheGateNamesThisAppWhenTheDisplayNameIsMissing)
{
    // A display name that is a number is not text, so the gate says "this app"; the override is
    // cleared before any assertion can return early.
    BundleInfo::setMainForTesting(BundleInfo({ { BundleInfo::displayNameKey, 42 } }));
    capture.accessGranted = false;
    alerts.answers = { 2 };
    hub.captureAreaNow();
    settle();
    BundleInfo::setMainForTesting(std::nullopt);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].text, capturePermissionText.arg("this app"));
    EXPECT_EQ(capture.interactiveCaptures, 0);
}

TEST_F(AppStateTest, AccessGrantedOnRequestGoesOnToCapture)
{
    capture.accessGranted = false;
    // The request itself grants access, so no alert is shown and the capture goes on to save one
    // file.
    capture.grantOnRequest = true;
    hub.captureScreenNow();
    settle();
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(savedFiles().size(), 1);
}

TEST_F(AppStateTest, FailuresShowTheCommandsTitleWithTheErrorsText)
{
    // Whichever command fails, the alert's title is the command's own and its text is the error's;
    // the single-screen capture shares the full-screen title.
    ScreenInfo screen;
    screen.localizedName = "DELL U2720Q";
    struct Case {
        const char* name;
        std::function<void()> command;
        QString title;
    } cases[] = {
        { "full screen", [&] { hub.captureScreenNow(); }, "Capture Full Screen failed" },
        { "one screen", [&] { hub.captureScreenNow(screen); }, "Capture Full Screen failed" },
        { "area", [&] { hub.captureAreaNow(); }, "Area capture failed" },
    };
    capture.error = std::make_exception_ptr(CaptureError::invalidSelection());
    for (const Case& c : cases) {
        alerts.shown.clear();
        c.command();
        settle();
        ASSERT_EQ(alerts.shown.size(), 1u) << c.name;
        EXPECT_EQ(alerts.shown[0].title, c.title) << c.name;
        EXPECT_EQ(alerts.shown[0].text, "The selected area is too small") << c.name;
        // An empty button list, unlike the gate's three named buttons.
        EXPECT_TRUE(alerts.shown[0].buttons.isEmpty()) << "the platform's single OK";
    }
    EXPECT_TRUE(savedFiles().isEmpty());
    EXPECT_EQ(clipboard.writes, 0);
    EXPECT_TRUE(hub.openEditorIDs().isEmpty());
}

TEST_F(AppStateTest, ACancelledSelectionEndsSilently)
{
    // A cancelled selection arrives as an error too, but it must end with no alert, no clipboard
    // write, no file and no editor.
    capture.error = std::make_exception_ptr(CancellationError());
    hub.captureAreaNow();
    settle();
    EXPECT_EQ(capture.interactiveCaptures, 1);
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(clipboard.writes, 0);
    EXPECT_TRUE(savedFiles().isEmpty());
    EXPECT_TRUE(hub.openEditorIDs().isEmpty());
}

TEST_F(AppStateTest, EachCommandHandsItsSubtitleToTheEditor)
{
    ScreenInfo screen;
    screen.localizedName = "Built-in Display";
    // passedOn is empty for the commands that do not take the all-displays setting. That setting
    // is passed on as it stands, but the title reads "All displays" only when it is on and there
    // are two screens; with one screen it reads "Active display".
    struct Case {
        bool allDisplays;
        int screens;
        std::function<void()> command;
        QString title;
        std::optional<bool> passedOn; // what captureFullScreen(allDisplays:) was given
    } cases[] = {
        { true, 2, [&] { hub.captureScreenNow(); }, "All displays", true },
        { true, 1, [&] { hub.captureScreenNow(); }, "Active display", true },
        { false, 2, [&] { hub.captureScreenNow(); }, "Active display", false },
        { true, 2, [&] { hub.captureScreenNow(screen); }, "Built-in Display", std::nullopt },
        { true, 2, [&] { hub.captureAreaNow(); }, "Selected area", std::nullopt },
    };
    for (const Case& c : cases) {
        // Editors left by the previous case are closed and deleted first, so editorTitles() sees
        // only this case's window.
        for (const QUuid& id : hub.openEditorIDs())
            hub.editorDidClose(id);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settings.setCaptureAllDisplays(c.allDisplays);
        capture.screens = c.screens;
        capture.lastAllDisplays.reset();
        c.command();
        settle();
        EXPECT_EQ(editorTitles(), QStringList { QString::fromUtf8("Image Editor \u2014 ") + c.title })
            << c.title.toStdString();
        EXPECT_EQ(capture.lastAllDisplays, c.passedOn) << c.title.toStdString();
    }
    // lastScreen is never reset, and the area case after the single-screen one leaves it as it
    // was.
    EXPECT_EQ(capture.lastScreen->localizedName, "Built-in Display");
}

TEST_F(AppStateTest, AnAreaGoesToTheClipboardEvenWhenTheSaveThenFails)
{
    // Whatever the clipboard holds when the save's alert comes up was put there before the save.
    struct RecordingAlerts : FakeAlertPresenter {
        FakeClipboard* clipboard = nullptr;
        QSize clipboardAtAlert;
        // Records the clipboard image's size at the moment the alert runs, showing the copy
        // happened before the failed save was reported.
        int runModal(const AlertRequest& request) override
        {
            clipboardAtAlert = clipboard->image().size();
            return FakeAlertPresenter::runModal(request);
        }
    } alerts;
    alerts.clipboard = &clipboard;
    // A hub of its own, because the fixture's hub holds the plain alert presenter, not this
    // recording one.
    AppState hub(
        capture, settings, alerts, workspace, clipboard, [] {}, windows());
    makeSavingFail();
    // The editor setting is off, yet the failed save opens the editor anyway; with no file
    // written, nothing is revealed.
    settings.setOpenEditorAfterCapture(false);
    capture.image = FakeStillCaptureSource::solid(120, 80);
    hub.captureAreaNow();
    settle();
    EXPECT_EQ(alerts.clipboardAtAlert, QSize(120, 80));
    // The clipboard image has a pixel ratio of 1, so its size is the capture's own pixels, 120 by
    // 80.
    EXPECT_EQ(clipboard.image().devicePixelRatio(), 1.0);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].title, "Saving the file failed");
    EXPECT_TRUE(alerts.shown[0].text.startsWith("Automatic save failed ("));
    EXPECT_TRUE(alerts.shown[0].text.endsWith(
        QString::fromUtf8(") \u2014 the capture is open in the editor so you can save it manually")));
    EXPECT_EQ(hub.openEditorIDs().size(), 1) << "the editor opens whatever the setting says";
    EXPECT_TRUE(workspace.revealed.empty());
    // Closed here because this hub is destroyed at the end of the test body, before the fixture's
    // destructor, which only closes its own hub's editors.
    for (const QUuid& id : hub.openEditorIDs())
        hub.editorDidClose(id);
}

TEST_F(AppStateTest, AFullScreenCaptureDoesNotTouchTheClipboard)
{
    // Unlike the area capture, a full-screen capture writes a file but never the clipboard.
    hub.captureScreenNow();
    settle();
    EXPECT_EQ(clipboard.writes, 0);
    EXPECT_EQ(savedFiles().size(), 1);
}

TEST_F(AppStateTest, AfterSavingTheEditorOrTheRevealOrNothingFollows)
{
    struct Case {
        bool openEditor;
        bool reveal;
        int editors;
        size_t reveals;
    } cases[] = { { true, true, 1, 0 }, { true, false, 1, 0 }, { false, true, 0, 1 }, { false, false, 0, 0 } };
    for (const Case& c : cases) {
        for (const QUuid& id : hub.openEditorIDs())
            hub.editorDidClose(id);
        workspace.revealed.clear();
        settings.setOpenEditorAfterCapture(c.openEditor);
        settings.setRevealAfterSave(c.reveal);
        hub.captureScreenNow();
        settle();
        EXPECT_EQ(hub.openEditorIDs().size(), c.editors) << c.openEditor << c.reveal;
        ASSERT_EQ(workspace.revealed.size(), c.reveals) << c.openEditor << c.reveal;
        if (c.reveals) {
            // The revealed entry's first path is the saved file, with the fake capture's default
            // size of 64 by 48.
            const QString file = workspace.revealed[0].value(0);
            EXPECT_TRUE(QFile::exists(file));
            EXPECT_EQ(QImage(file).size(), QSize(64, 48));
        }
    }
    // Each case saved one file, four in all, without any alert.
    EXPECT_EQ(savedFiles().size(), 4);
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(AppStateTest, ClosingOneOfTwoEditorsKeepsTheOther)
{
    hub.captureScreenNow();
    hub.captureAreaNow();
    settle();
    // Two commands before a single settle give two editors; the area one is found by the end of
    // its title.
    const QList<QUuid> ids = hub.openEditorIDs();
    ASSERT_EQ(ids.size(), 2);
    QWidget* areaWindow = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle().endsWith("Selected area"))
            areaWindow = w;
    }
    ASSERT_NE(areaWindow, nullptr);
    // Watches the window, so its deletion along with its controller can be checked once the
    // deferred deletes have run.
    QPointer<QWidget> guard(areaWindow);
    areaWindow->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(hub.openEditorIDs().size(), 1);
    EXPECT_TRUE(guard.isNull()) << "the closed editor's window is released with its controller";
    EXPECT_EQ(editorTitles(), QStringList { QString::fromUtf8("Image Editor \u2014 Active display") });
}

TEST_F(AppStateTest, SettingsTogglesAboutShowsAndOnlyARealPanelIsShown)
{
    QWidget settingsWidget, aboutWidget, plainWindow, panel(nullptr, Qt::Tool);
    hub.openSettings(); // no window yet: nothing
    EXPECT_EQ(workspace.activations, 0);

    settingsWindow = &settingsWidget;
    // With a window set, openSettings shows it when hidden and hides it when shown.
    hub.openSettings();
    EXPECT_TRUE(settingsWidget.isVisible());
    hub.openSettings();
    EXPECT_FALSE(settingsWidget.isVisible());

    aboutWindow = &aboutWidget;
    hub.showAbout();
    hub.showAbout();
    EXPECT_TRUE(aboutWidget.isVisible()) << "about is shown every time, never toggled";

    // A plain window is not a panel; only the widget with the Qt::Tool flag is shown.
    recordingPanel = &plainWindow;
    hub.showRecordingPanel();
    EXPECT_FALSE(plainWindow.isVisible()) << "a window that is not a panel is left alone";
    recordingPanel = &panel;
    hub.showRecordingPanel();
    EXPECT_TRUE(panel.isVisible());

    // Scroll capture only asks for a selection, which the callback from windows() counts.
    hub.beginScrollCapture();
    EXPECT_EQ(scrollSelections, 1);
}

TEST_F(AppStateTest, EmailOpensTheSupportMailLink)
{
    hub.emailDeveloper();
    ASSERT_EQ(workspace.opened.size(), 1u);
    // The mail link carries the support address, with the app's name as its subject.
    EXPECT_EQ(workspace.opened[0].toString(), "mailto:support@norvane.com?subject=BrimlowDesktop");
}

// A full disk is a failed save like any other: the alert, and the editor without a file.
TEST_F(AppStateTest, AFullDiskShowsTheSaveAlertAndOpensTheEditorWithoutAFile)
{
    // The editor setting is off here as well; the failed save opens one anyway.
    settings.setOpenEditorAfterCapture(false);
    capture.image = FakeStillCaptureSource::solid(64, 48);
    {
        // The failing file system lasts only for this block, so it is gone before the assertions;
        // the alert must carry the system's text for a full disk (ENOSPC).
        FailingFileSystem disk(FailingFileSystem::Step::write, 10);
        hub.captureScreenNow();
        settle();
    }
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].title, "Saving the file failed");
    EXPECT_TRUE(alerts.shown[0].text.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << alerts.shown[0].text.toStdString();
    EXPECT_EQ(hub.openEditorIDs().size(), 1);
    // Nothing, not even a partial file, is left in the capture folder.
    EXPECT_EQ(savedFiles(), QStringList());
    EXPECT_TRUE(workspace.revealed.empty());
}
