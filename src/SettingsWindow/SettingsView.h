#pragma once

#include "SettingsWindow/SettingsServices.h"

#include <QWidget>

class GeneralSettingsTab;
class HotkeysSettingsTab;
class PermissionsSettingsTab;
class QTabWidget;
class RecordingSettingsTab;

// The settings window's content: the General, Shortcuts, Permissions and Video tabs. The
// selected tab is remembered for as long as the view lives, not stored.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(const SettingsServices& services, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }
    GeneralSettingsTab* general() const { return m_general; }
    HotkeysSettingsTab* shortcuts() const { return m_shortcuts; }
    PermissionsSettingsTab* permissions() const { return m_permissions; }
    RecordingSettingsTab* video() const { return m_video; }

private:
    QTabWidget* m_tabs;
    GeneralSettingsTab* m_general;
    HotkeysSettingsTab* m_shortcuts;
    PermissionsSettingsTab* m_permissions;
    RecordingSettingsTab* m_video;
};
