#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

class AlertPresenter;
class DataFetcher;
class Workspace;

// Checks the signed feed on request and tells the user what it found: a newer version (with
// a button that opens its download page), that this one is current, or why the check failed.
class SoftwareUpdater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
public:
    struct Configuration {
        QUrl feedURL;
        QString publicKey; // base64 of the Ed25519 public key
        QString currentVersion;
        QString applicationName;
    };

    SoftwareUpdater(Configuration configuration, DataFetcher& fetcher, AlertPresenter& alerts, Workspace& workspace,
        QObject* parent = nullptr);

    // False while a check runs (its alert included).
    bool canCheckForUpdates() const { return m_canCheck; }

    // Starts one check and returns at once; ignored while a check runs.
    void checkForUpdates();
    // The check itself, for callers that wait for its end.
    QCoro::Task<> check();

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);

private:
    void setCanCheck(bool value);

    Configuration m_configuration;
    DataFetcher& m_fetcher;
    AlertPresenter& m_alerts;
    Workspace& m_workspace;
    bool m_canCheck = true;
};
