/*
 * Runs at most one update check at a time. checkForUpdates starts the check coroutine without
 * awaiting it; the coroutine clears canCheck, validates the feed address, fetches the feed and
 * verifies it against the configured public key, then compares versions. Each outcome, including a
 * caught failure, ends in one modal alert, and Download opens the release's URL. canCheck is then
 * restored, and each change is signalled.
 */
#include "App/SoftwareUpdater.h"

#include "App/UpdateFeed.h"
#include "platform/AlertPresenter.h"
#include "platform/DataFetcher.h"
#include "platform/Workspace.h"

namespace {

// The largest feed the fetcher is asked to return: 1 MiB.
constexpr qint64 maximumFeedBytes = 1024 * 1024;

} // namespace

SoftwareUpdater::SoftwareUpdater(
    Configuration configuration, DataFetcher& fetcher, AlertPresenter& alerts, Workspace& workspace, QObject* parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_fetcher(fetcher)
    , m_alerts(alerts)
    , m_workspace(workspace)
{
}

void SoftwareUpdater::checkForUpdates()
{
    if (m_canCheck)
        check(); // runs on; it catches everything it can throw
}

QCoro::Task<> SoftwareUpdater::check()
{
    if (!m_canCheck)
        co_return;
    // Cleared before the first await, so a second request during the fetch returns early.
    setCanCheck(false);
    const QString name = m_configuration.applicationName;
    AlertRequest alert;
    std::optional<UpdateRelease> newer;
    try {
        UpdateFeed::checkFeedAddress(m_configuration.feedURL);
        const QByteArray document = co_await m_fetcher.fetch(m_configuration.feedURL, maximumFeedBytes);
        const UpdateRelease release = UpdateFeed::verifiedRelease(document, m_configuration.publicKey);
        const std::optional<int> order = UpdateFeed::compareVersions(release.version, m_configuration.currentVersion);
        // An unparseable comparison gives no value and is reported as up to date, as is an equal
        // or older version.
        if (order && *order > 0) {
            newer = release;
            alert.title = QStringLiteral("A new version of %1 is available").arg(name);
            alert.text = QStringLiteral("%1 %2 is available \u2014 you have %3. Would you like to download it now?")
                             .arg(name, release.version, m_configuration.currentVersion);
            if (!release.notes.isEmpty())
                alert.text += QStringLiteral("\n\n") + release.notes;
            alert.buttons = { QStringLiteral("Download"), QStringLiteral("Later") };
        } else {
            alert.title = QStringLiteral("You\u2019re up to date");
            alert.text
                = QStringLiteral("%1 %2 is the newest version available.").arg(name, m_configuration.currentVersion);
        }
        alert.style = AlertRequest::Style::informational;
    } catch (const UpdateFeedError& error) {
        alert
            = { QStringLiteral("Update check failed"), error.localizedDescription(), {}, AlertRequest::Style::warning };
    } catch (const AppError& error) {
        alert = { QStringLiteral("Update check failed"),
            QStringLiteral("The update information could not be downloaded (%1).").arg(error.localizedDescription()),
            {}, AlertRequest::Style::warning };
    }
    m_workspace.activateApplication();
    const int choice = m_alerts.runModal(alert);
    // Choice 0 is the first button, Download, which only the newer-version alert has.
    if (newer && choice == 0)
        m_workspace.openUrl(newer->downloadURL);
    setCanCheck(true);
}

void SoftwareUpdater::setCanCheck(bool value)
{
    // Emits only on an actual change.
    if (m_canCheck == value)
        return;
    m_canCheck = value;
    Q_EMIT canCheckForUpdatesChanged(value);
}
