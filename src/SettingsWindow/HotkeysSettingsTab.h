#pragma once

#include "SettingsWindow/SettingsServices.h"

#include <QWidget>

#include <vector>

class HotkeyRow;
class QFormLayout;
class QGroupBox;
class QLabel;
class QVBoxLayout;

// The Shortcuts tab: one shortcut field per global command, the shortcuts the desktop
// refused, and what conflict detection can and cannot see.
class HotkeysSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit HotkeysSettingsTab(const SettingsServices& services, QWidget* parent = nullptr);

    const std::vector<HotkeyRow*>& rows() const { return m_rows; }
    // The "Registration problem" section, or nullptr while there is nothing to report.
    QGroupBox* problemSection() const { return m_problems; }
    QLabel* note() const { return m_note; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Store changes arrive before the hot keys are registered again; the tab redraws once
    // they are, on the next turn of the event loop.
    void scheduleRefresh();
    void refresh();

    SettingsServices m_services;
    QVBoxLayout* m_page = nullptr;
    std::vector<HotkeyRow*> m_rows;
    QGroupBox* m_problems = nullptr;
    QStringList m_shownIssues;
    QLabel* m_note = nullptr;
    bool m_refreshScheduled = false;
};
