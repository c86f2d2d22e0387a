#pragma once

#include <QObject>

#include <memory>

class AlertPresenter;
class BundleInfo;
class DataFetcher;
class SoftwareUpdater;
class Workspace;

// The menu's view of software updates. Updates are on only when the application's
// information names both a feed address and the public key that signs it.
class UpdateManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY canCheckChanged)
public:
    UpdateManager(const BundleInfo& info, DataFetcher& fetcher, AlertPresenter& alerts, Workspace& workspace,
        QObject* parent = nullptr);
    ~UpdateManager() override;

    static UpdateManager& shared();

    bool isEnabled() const { return m_isEnabled; }
    // The updater's last reported state, delivered on a later turn of the main loop;
    // always false while updates are off.
    bool canCheck() const { return m_canCheck; }

    // Activates the application, then asks the updater (when there is one) to check.
    void checkForUpdates();

Q_SIGNALS:
    void canCheckChanged();

private:
    void setCanCheck(bool value);

    Workspace& m_workspace;
    bool m_canCheck = false;
    bool m_isEnabled = false;
    std::unique_ptr<SoftwareUpdater> m_controller;
};
