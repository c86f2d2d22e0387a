#include "App/WindowOpeners.h"

#include "About/AboutWindowController.h"
#include "App/SupportContact.h"
#include "Onboarding/OnboardingWindowController.h"
#include "Recording/RecordingPanelController.h"
#include "Scrolling/ScrollCaptureController.h"
#include "Scrolling/ScrollHUDPanelController.h"
#include "Settings/AppSettings.h"
#include "SettingsWindow/SettingsWindowController.h"
#include "UI/WindowPlacement.h"
#include "base/SystemLog.h"
#include "platform/BundleInfo.h"
#include "platform/PermissionService.h"
#include "platform/Workspace.h"

#include <QApplication>
#include <QIcon>

// Each feature's window or controller is made on the first use of its opener.

QWidget* WindowOpeners::settingsWindow()
{
    return SettingsWindowController::shared().window();
}

QWidget* WindowOpeners::aboutWindow()
{
    // The program's own icon is the one its tray entry shows, unless the desktop gave it another.
    const QIcon icon = QApplication::windowIcon().isNull() ? QIcon(QStringLiteral(":/app/tray-icon.svg"))
                                                           : QApplication::windowIcon();
    static auto* controller = new AboutWindowController(BundleInfo::main(),
        { QStringLiteral("Norvane"), QStringLiteral("Design and development"), SupportContact::address }, icon,
        Workspace::system());
    return controller->window();
}

QWidget* WindowOpeners::recordingPanel()
{
    return RecordingPanelController::shared().window();
}

QWidget* WindowOpeners::onboardingWindow()
{
    return OnboardingWindowController::shared().window();
}

void WindowOpeners::beginScrollCapture()
{
    // The progress panel follows the controller from the first scrolling capture on.
    ScrollHUDPanelController::shared();
    ScrollCaptureController::shared().beginSelection();
}

void WindowOpeners::showOnboardingIfNeeded()
{
    OnboardingWindowController::showIfNeeded(AppSettings::shared(), PermissionService::system(),
        &WindowOpeners::onboardingWindow,
        [](QWidget* window) { WindowPlacement::present(window, Workspace::system()); });
}
