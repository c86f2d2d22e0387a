#pragma once

#include <QWidget>

class QLabel;

// One permission in the Permissions tab: whether it is held, and why it is needed. Read-only.
class PermissionRow : public QWidget {
    Q_OBJECT
public:
    PermissionRow(const QString& title, const QString& why, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    bool granted() const { return m_granted; }
    void setGranted(bool granted);
    // "Granted" or "Not granted".
    QString statusText() const;

private:
    QString m_title;
    QString m_why;
    bool m_granted = false;
    QLabel* m_symbol;
    QLabel* m_status;
};
