/*
 * Listens for failed settings writes and shows at most one warning alert per instance, naming the
 * settings file and the reported problem.
 */
#include "Settings/UnsaveableSettingsAlert.h"

#include "base/UserDefaults.h"

UnsaveableSettingsAlert::UnsaveableSettingsAlert(UserDefaults& defaults, AlertPresenter& alerts, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_alerts(alerts)
{
    // Queued: the alert is modal, and the change that failed (a ticked box, a chosen folder)
    // finishes first.
    connect(&m_defaults, &UserDefaults::writeFailed, this, &UnsaveableSettingsAlert::writeFailed, Qt::QueuedConnection);
}

AlertRequest UnsaveableSettingsAlert::request(const QString& filePath, const QString& problem)
{
    // Surrounding space and one final period are dropped so the reason reads well inside the
    // parentheses: "Disk full." becomes "(Disk full)".
    QString reason = problem.trimmed();
    if (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return { QStringLiteral("Settings cannot be saved"),
        QStringLiteral("BrimlowDesktop cannot save its settings to \u201C%1\u201D (%2).\n\nChanges you make still "
                       "take effect, but only until BrimlowDesktop quits.")
            .arg(filePath, reason),
        {}, AlertRequest::Style::warning };
}

void UnsaveableSettingsAlert::writeFailed(const QString& problem)
{
    // Later failures in the same session are ignored, even when they report a different problem.
    if (m_shown)
        return;
    m_shown = true;
    m_alerts.runModal(request(m_defaults.filePath(), problem));
}
