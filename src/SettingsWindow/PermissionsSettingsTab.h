#pragma once

#include <QWidget>

class PermissionRow;
class PermissionService;
class QPushButton;

// The Permissions tab: whether the program holds the three permissions it uses, read when
// the tab is made and again on "Check Again" only. It asks for nothing and opens nothing.
class PermissionsSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit PermissionsSettingsTab(PermissionService& permissions, QWidget* parent = nullptr);

    PermissionRow* screenRecordingRow() const { return m_screenRecording; }
    PermissionRow* microphoneRow() const { return m_microphone; }
    PermissionRow* accessibilityRow() const { return m_accessibility; }
    QPushButton* checkAgainButton() const { return m_checkAgain; }

    void checkAgain();

private:
    PermissionService& m_permissions;
    PermissionRow* m_screenRecording;
    PermissionRow* m_microphone;
    PermissionRow* m_accessibility;
    QPushButton* m_checkAgain;
};
