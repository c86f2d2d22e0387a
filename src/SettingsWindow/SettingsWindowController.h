#pragma once

#include "SettingsWindow/SettingsServices.h"

#include <QObject>

#include <memory>

class QWidget;
class SettingsView;

// Owner of the one settings window. The window is made once and lives for the whole
// process: its close box only hides it, so the selected tab and the Permissions tab's
// readings are there again the next time it opens. Showing and centring are the menus' work.
class SettingsWindowController : public QObject {
    Q_OBJECT
public:
    explicit SettingsWindowController(const SettingsServices& services, QObject* parent = nullptr);
    ~SettingsWindowController() override;

    static SettingsWindowController& shared();

    QWidget* window() const { return m_window.get(); }
    SettingsView* view() const { return m_view; }

private:
    std::unique_ptr<QWidget> m_window;
    SettingsView* m_view;
};
