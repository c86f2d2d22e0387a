#pragma once

#include "App/MenuBarButton.h"
#include "Settings/HotkeyAction.h"
#include "platform/ScreenInfo.h"

#include <QObject>

#include <functional>
#include <memory>

class AppSettings;
class AppState;
class DisplayCoordinator;
class QMenu;
class QWidget;
class UpdateManager;
class Workspace;

// The menu of the system-tray icon: the capture commands with their shortcuts, the
// per-screen captures, two settings toggles, the update check and the window openers.
// It keeps no state of its own: it is built afresh whenever a setting, a shortcut, the
// screen list or the update state changes.
class MenuBarContent : public QObject {
    Q_OBJECT
public:
    struct Openers {
        std::function<QWidget*()> permissionsWindow;
        std::function<void()> terminate;
    };

    MenuBarContent(AppSettings& settings, DisplayCoordinator& displays, UpdateManager& updates, AppState& hub,
        Workspace& workspace, Openers openers, QObject* parent = nullptr);
    ~MenuBarContent() override;

    QMenu* menu() const { return m_menu.get(); }

    // The title of the per-screen item at `index` of the screen list: the screen's name, its
    // position when another screen has the same name, " (Main)" for the first, and its size.
    QString screenMenuTitle(int index, const ScreenInfo& screen) const;

public Q_SLOTS:
    void rebuild();

protected:
    // A parentless pop-up menu never matches its items' shortcuts: while it has the keyboard,
    // it answers Ctrl+, and Ctrl+Q here, as the application's windows do.
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    // Rebuilds on a later turn of the event loop, once for any number of changes.
    void scheduleRebuild();

private:
    MenuBarButton button(HotkeyAction action, std::function<void()> run) const;
    void showPermissions();

    AppSettings& m_settings;
    DisplayCoordinator& m_displays;
    UpdateManager& m_updates;
    AppState& m_hub;
    Workspace& m_workspace;
    Openers m_openers;
    std::unique_ptr<QMenu> m_menu;
    QMenu* m_screenMenu = nullptr; // owned by m_menu; replaced on each rebuild
    bool m_rebuildPending = false;
};
