#pragma once

#include <QObject>

#include <memory>

class MenuBarContent;
class QSystemTrayIcon;

// The application's icon in the system tray, whose menu is the menu-bar content. Without a
// tray host (a bare X server) the application keeps running with its shortcuts.
class MenuBarExtra : public QObject {
    Q_OBJECT
public:
    explicit MenuBarExtra(QObject* parent = nullptr);
    ~MenuBarExtra() override;

private:
    std::unique_ptr<MenuBarContent> m_content;
    std::unique_ptr<QSystemTrayIcon> m_icon;
};
