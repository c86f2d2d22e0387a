#pragma once

class QWidget;

// The windows and controllers of the settings, about, recording, scrolling-capture and
// permission-walkthrough features, as the command hub and the menus reach them. Each
// gives the feature's window (nullptr when there is none) or starts it.
namespace WindowOpeners {

QWidget* settingsWindow();
QWidget* aboutWindow();
QWidget* recordingPanel();
QWidget* onboardingWindow();
void beginScrollCapture();
// Shows the walkthrough when onboarding was never completed or capture access is missing.
void showOnboardingIfNeeded();

} // namespace WindowOpeners
