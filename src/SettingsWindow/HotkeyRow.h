#pragma once

#include "Settings/HotkeyAction.h"

#include <QWidget>

class AppSettings;
class HotkeyRecorderView;
class QLabel;
struct SettingsServices;

// One global command in the Shortcuts tab: its title, its shortcut field and, when the
// shortcut collides with another, the warning.
class HotkeyRow : public QWidget {
    Q_OBJECT
public:
    HotkeyRow(HotkeyAction action, const SettingsServices& services, QWidget* parent = nullptr);

    HotkeyAction action() const { return m_action; }
    HotkeyRecorderView* recorder() const { return m_recorder; }
    // The conflict text shown, or an empty string.
    QString conflictText() const;

    // Shows the stored shortcut (a disabled one too) and its conflict as they are now.
    void refresh();

private:
    HotkeyAction m_action;
    AppSettings& m_settings;
    HotkeyRecorderView* m_recorder;
    QWidget* m_conflict = nullptr;
    QString m_conflictText;
};
