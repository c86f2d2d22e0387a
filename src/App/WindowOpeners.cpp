#include "App/WindowOpeners.h"

#include "App/AppState.h"
#include "Scrolling/ScrollCaptureController.h"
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
    SystemLog::line(QStringLiteral("The recording panel is not available yet"));
    return nullptr;
}

QWidget* WindowOpeners::onboardingWindow()
{
    SystemLog::line(QStringLiteral("The permission walkthrough is not available yet"));
    return nullptr;
}

void WindowOpeners::beginScrollCapture()
{
    ScrollCaptureController& controller = ScrollCaptureController::shared();
    static const bool delivering = QObject::connect(&controller, &ScrollCaptureController::deliverCaptured,
        &AppState::shared(), [](const QImage& image, const QString& subtitle) {
            AppState::shared().deliverCaptured(image, subtitle);
        });
    Q_UNUSED(delivering);
    controller.beginSelection();
}

void WindowOpeners::showOnboardingIfNeeded()
{
    SystemLog::line(QStringLiteral("The permission walkthrough is not available yet"));
}
