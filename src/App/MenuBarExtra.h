#pragma once

#include <QObject>

#include <memory>

class AppSettings;
class MenuBarContent;
class QSystemTrayIcon;
class QString;

// The application's icon in the system tray, whose menu is the menu-bar content. Without a
// tray host (a bare X server) the application keeps running with its shortcuts.
class MenuBarExtra : public QObject {
    Q_OBJECT
public:
    explicit MenuBarExtra(QObject* parent = nullptr);
    ~MenuBarExtra() override;

    // What a user without a tray host reads at start: why there is no icon, the shortcuts
    // that still reach the program, and where its settings are.
    static QString noTrayMessage(const AppSettings& settings, const QString& settingsFile);

private:
    std::unique_ptr<MenuBarContent> m_content;
    std::unique_ptr<QSystemTrayIcon> m_icon;
};
