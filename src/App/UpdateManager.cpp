/*
 * Wraps an optional SoftwareUpdater for the menu. The constructor builds one only when the bundle
 * names both a feed and a key, and mirrors its canCheckForUpdates into canCheck through queued
 * calls. canCheck therefore stays false until the main loop runs, and stays false for good when
 * updates are off.
 */
#include "App/UpdateManager.h"

#include "App/SoftwareUpdater.h"
#include "platform/AlertPresenter.h"
#include "platform/BundleInfo.h"
#include "platform/DataFetcher.h"
#include "platform/Workspace.h"

UpdateManager::UpdateManager(
    const BundleInfo& info, DataFetcher& fetcher, AlertPresenter& alerts, Workspace& workspace, QObject* parent)
    : QObject(parent)
    , m_workspace(workspace)
{
    const QString feed = info.string(BundleInfo::updateFeedKey).value_or(QString());
    const QString key = info.string(BundleInfo::updatePublicKeyKey).value_or(QString());
    // Both values are required. Either one missing leaves m_controller null, and checkForUpdates
    // then only activates the application.
    m_isEnabled = !feed.isEmpty() && !key.isEmpty();
    if (!m_isEnabled)
        return;

    SoftwareUpdater::Configuration configuration {
        QUrl(feed),
        key,
        info.string(BundleInfo::shortVersionKey).value_or(QString()),
        info.string(BundleInfo::displayNameKey).value_or(QStringLiteral("BrimlowDesktop")),
    };
    m_controller = std::make_unique<SoftwareUpdater>(std::move(configuration), fetcher, alerts, workspace);
    // The current value first, then every change, each on a later turn of the main loop.
    connect(m_controller.get(), &SoftwareUpdater::canCheckForUpdatesChanged, this, &UpdateManager::setCanCheck,
        Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        this, [this] { setCanCheck(m_controller->canCheckForUpdates()); }, Qt::QueuedConnection);
}

UpdateManager::~UpdateManager() = default;

UpdateManager& UpdateManager::shared()
{
    // Built on the first call from the main bundle and the system services; the object is never
    // deleted here.
    static UpdateManager* manager
        = new UpdateManager(BundleInfo::main(), DataFetcher::system(), AlertPresenter::system(), Workspace::system());
    return *manager;
}

void UpdateManager::checkForUpdates()
{
    m_workspace.activateApplication();
    if (m_controller)
        m_controller->checkForUpdates();
}

void UpdateManager::setCanCheck(bool value)
{
    // Repeats are dropped, so canCheckChanged fires only when the mirrored value really changes.
    if (m_canCheck == value)
        return;
    m_canCheck = value;
    Q_EMIT canCheckChanged();
}
