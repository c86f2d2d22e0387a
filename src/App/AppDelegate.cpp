#include "App/AppDelegate.h"

#include "App/AppState.h"
#include "App/MainMenu.h"
#include "App/UpdateManager.h"
#include "App/WindowOpeners.h"
#include "Capture/DisplayCoordinator.h"
#include "Capture/SelectionOverlayController.h"
#include "Hotkeys/HotkeyManager.h"
#include "Scrolling/ScrollCaptureController.h"
#include "Settings/AppSettings.h"
#include "Settings/LaunchAtLoginManager.h"
#include "Settings/UnsaveableSettingsAlert.h"
#include "base/UserDefaults.h"
#include "platform/AlertPresenter.h"
#include "platform/LoginItemService.h"

#include <QTimer>

#include <chrono>

namespace {

// Long enough for the tray icon and the walkthrough to be up first.
constexpr std::chrono::milliseconds overlayPreparationDelay = std::chrono::seconds(1);

} // namespace

void AppDelegate::applicationDidFinishLaunching()
{
    // Before the first write of the session (launch at login records its state below).
    new UnsaveableSettingsAlert(UserDefaults::standard(), AlertPresenter::system(), this);
    AppState& hub = AppState::shared();
    MainMenu::install(hub);
    // A stitched scrolling capture is saved and opened like any other capture.
    connect(&ScrollCaptureController::shared(), &ScrollCaptureController::deliverCaptured, &hub,
        &AppState::deliverCaptured);

    HotkeyManager& hotkeys = HotkeyManager::shared();
    hotkeys.handler = [](HotkeyAction action) { dispatch(AppState::shared(), action); };
    hotkeys.reload();

    DisplayCoordinator::shared();
    configureLaunchAtLogin(AppSettings::shared(), LoginItemService::system());
    WindowOpeners::showOnboardingIfNeeded();
    UpdateManager::shared();
    // The first selection after start then appears as quickly as the next ones.
    QTimer::singleShot(overlayPreparationDelay, this, [] { SelectionOverlayController::shared().prepare(); });
}

void AppDelegate::applicationDidBecomeActive()
{
    AppSettings::shared().refreshLaunchAtLogin();
}

void AppDelegate::dispatch(AppState& hub, HotkeyAction action)
{
    switch (action) {
    case HotkeyAction::captureScreen:
        hub.captureScreenNow();
        break;
    case HotkeyAction::captureArea:
        hub.captureAreaNow();
        break;
    case HotkeyAction::scrollCapture:
        hub.beginScrollCapture();
        break;
    case HotkeyAction::videoRecord:
        hub.showRecordingPanel();
        break;
    }
}

void AppDelegate::configureLaunchAtLogin(AppSettings& settings, LoginItemService& loginItems)
{
    if (!settings.hasConfiguredLaunchAtLogin()) {
        settings.setHasConfiguredLaunchAtLogin(true);
        LaunchAtLoginManager::setEnabled(true, loginItems); // a failure is logged there; start-up goes on
    }
    settings.refreshLaunchAtLogin();
}
