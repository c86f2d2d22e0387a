#pragma once

#include "platform/AlertPresenter.h"

#include <QObject>

class UserDefaults;

// Settings that cannot be written look saved and are gone at the next start. The first write
// that fails in a session tells the user so, once, in an alert: where the settings live, what
// went wrong, and that their changes hold until the program quits.
class UnsaveableSettingsAlert : public QObject {
    Q_OBJECT
public:
    UnsaveableSettingsAlert(UserDefaults& defaults, AlertPresenter& alerts, QObject* parent = nullptr);

    static AlertRequest request(const QString& filePath, const QString& problem);

private:
    void writeFailed(const QString& problem);

    UserDefaults& m_defaults;
    AlertPresenter& m_alerts;
    bool m_shown = false;
};
