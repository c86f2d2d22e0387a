#include "App/WindowOpeners.h"

#include "Recording/RecordingPanelController.h"
#include "platform/SystemLog.h"

// These features are not part of this build yet: each opener says so in the log and
// opens nothing, which the callers treat as "no window".

QWidget* WindowOpeners::settingsWindow()
{
    SystemLog::line(QStringLiteral("The settings window is not available yet"));
    return nullptr;
}

QWidget* WindowOpeners::aboutWindow()
{
    SystemLog::line(QStringLiteral("The about window is not available yet"));
    return nullptr;
}

QWidget* WindowOpeners::recordingPanel()
{
    return RecordingPanelController::shared().window();
}

QWidget* WindowOpeners::onboardingWindow()
{
    SystemLog::line(QStringLiteral("The permission walkthrough is not available yet"));
    return nullptr;
}

void WindowOpeners::beginScrollCapture()
{
    SystemLog::line(QStringLiteral("Scrolling capture is not available yet"));
}

void WindowOpeners::showOnboardingIfNeeded()
{
    SystemLog::line(QStringLiteral("The permission walkthrough is not available yet"));
}
