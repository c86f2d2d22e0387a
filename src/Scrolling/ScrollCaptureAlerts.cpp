/*
 * Turns each scrolling-capture question or report into one modal alert built from a title, a
 * message, the button labels and a style, all sent through AlertPresenter::runModal. The returned
 * index counts buttons in the order they are listed, so 0 is the first. The yes/no methods treat
 * only index 0 as yes. The report methods list no buttons and ignore the result.
 */
#include "Scrolling/ScrollCaptureAlerts.h"

#include "platform/AlertPresenter.h"
#include "platform/DesktopTerms.h"

namespace {

// Shared by both offers of a single screenshot, so the same label appears in each dialog.
const QString takeSingleScreenshot = QStringLiteral("Take a Single Screenshot");

} // namespace

ScrollCaptureAlerts::ScrollCaptureAlerts(AlertPresenter& alerts)
    : m_alerts(alerts)
{
}

bool ScrollCaptureAlerts::offerSingleScreenshotOfArea(const QString& why)
{
    // Returns true only for index 0, the single-screenshot button; Cancel or any other index gives
    // false.
    return m_alerts.runModal({ why, QStringLiteral("You can take a single screenshot of this area instead"),
               { takeSingleScreenshot, QStringLiteral("Cancel") }, AlertRequest::Style::informational })
        == 0;
}

void ScrollCaptureAlerts::captureFailed(const QString& description)
{
    // The description becomes the message under a fixed title; no buttons are listed and nothing
    // is returned.
    m_alerts.runModal(
        { QStringLiteral("Capture") + QStringLiteral(" failed"), description, {}, AlertRequest::Style::warning });
}

bool ScrollCaptureAlerts::screenRecordingRequired()
{
    // The body and the settings button pass through DesktopTerms::text; the result is true only
    // for index 0, the settings button.
    return m_alerts.runModal({ QStringLiteral("Screen Recording permission required"),
               DesktopTerms::text(u"Grant this app access in System Settings \u203A Privacy & Security \u203A Screen "
                                  u"Recording (you may need to reopen the app afterwards)"),
               { DesktopTerms::text(u"Open System Settings"), QStringLiteral("Cancel") },
               AlertRequest::Style::warning })
        == 0;
}

ScrollCaptureAlerts::AccessibilityChoice ScrollCaptureAlerts::accessibilityRequired()
{
    // Three buttons, so index 0 opens settings, index 1 takes a single screenshot, and any other
    // value, Cancel included, falls through to cancel.
    const int choice
        = m_alerts.runModal({ QStringLiteral("Accessibility permission is required to scroll automatically"),
            DesktopTerms::text(u"The app has to send scroll commands to the target app, which macOS only allows for "
                               u"apps you trust in the Accessibility list. If you would rather not grant it, take a "
                               u"single screenshot instead."),
            { DesktopTerms::text(u"Open System Settings"), takeSingleScreenshot, QStringLiteral("Cancel") },
            AlertRequest::Style::warning });
    if (choice == 0)
        return AccessibilityChoice::openSettings;
    if (choice == 1)
        return AccessibilityChoice::singleScreenshot;
    return AccessibilityChoice::cancel;
}

void ScrollCaptureAlerts::stitchingFailed()
{
    // A report only: no buttons are listed and the result is not read.
    m_alerts.runModal({ QStringLiteral("Stitching the scrolling capture failed"),
        QString::fromUtf8("The last captured frame was opened in the editor instead \u2014 some content, such as "
                          "sticky headers, makes the overlap hard to detect"),
        {}, AlertRequest::Style::warning });
}

bool ScrollCaptureAlerts::offerSingleScreenshotAfterFailure()
{
    // Returns true only for index 0; Close or any other index means the user declined the single
    // screenshot.
    return m_alerts.runModal({ QStringLiteral("Scrolling capture failed"),
               QString::fromUtf8("The target may not support automatic scrolling \u2014 it might have no scroll bar, "
                                 "or the app may ignore synthetic scroll events. You can take a single screenshot of "
                                 "the same target instead."),
               { takeSingleScreenshot, QStringLiteral("Close") }, AlertRequest::Style::warning })
        == 0;
}
