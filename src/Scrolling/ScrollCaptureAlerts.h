#pragma once

#include <QString>

class AlertPresenter;

// The questions and reports a scrolling capture puts to the user, with their texts. Each one
// returns the user's answer as a choice, so the controller keeps only what follows from it.
class ScrollCaptureAlerts {
public:
    enum class AccessibilityChoice { openSettings, singleScreenshot, cancel };

    explicit ScrollCaptureAlerts(AlertPresenter& alerts);

    // `why` is the title: what keeps the area from being captured as it scrolls. True when the
    // user takes a single screenshot of the area instead.
    bool offerSingleScreenshotOfArea(const QString& why);
    void captureFailed(const QString& description);
    // True when the user asks for the desktop's settings.
    bool screenRecordingRequired();
    AccessibilityChoice accessibilityRequired();
    void stitchingFailed();
    // True when the user takes a single screenshot of the same target instead.
    bool offerSingleScreenshotAfterFailure();

private:
    AlertPresenter& m_alerts;
};
