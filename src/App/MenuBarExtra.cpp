/*
 * Creates the tray icon and its menu from shared singletons, wiring Quit to ScreenCaptureApp::quit
 * and Permissions to the onboarding window. A left click pops up the same menu the context click
 * shows. When no tray is available, a log line lists each bound shortcut and the settings file;
 * the icon is still shown.
 */
#include "App/MenuBarExtra.h"

#include "App/AppState.h"
#include "App/MenuBarContent.h"
#include "App/ScreenCaptureApp.h"
#include "App/UpdateManager.h"
#include "App/WindowOpeners.h"
#include "Capture/DisplayCoordinator.h"
#include "Settings/AppSettings.h"
#include "Settings/KeyDisplay.h"
#include "base/SystemLog.h"
#include "base/UserDefaults.h"
#include "platform/Workspace.h"

#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

MenuBarExtra::MenuBarExtra(QObject* parent)
    : QObject(parent)
{
    // Declared before m_icon, so it is destroyed after the icon that uses its menu.
    m_content = std::make_unique<MenuBarContent>(AppSettings::shared(), DisplayCoordinator::shared(),
        UpdateManager::shared(), AppState::shared(), Workspace::system(),
        MenuBarContent::Openers { &WindowOpeners::onboardingWindow, [] { ScreenCaptureApp::quit(); } });

    m_icon = std::make_unique<QSystemTrayIcon>(QIcon(QStringLiteral(":/app/tray-icon.svg")));
    m_icon->setToolTip(QStringLiteral("BrimlowDesktop"));
    m_icon->setContextMenu(m_content->menu());
    // A click opens the same menu, as a menu-bar extra does.
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Trigger is a plain click; the context click already opens the menu through
        // setContextMenu.
        if (reason == QSystemTrayIcon::Trigger)
            m_content->menu()->popup(QCursor::pos());
    });
    const QString settingsFile = UserDefaults::standard().filePath();
    SystemLog::trace(QStringLiteral("BrimlowDesktop: settings file %1").arg(settingsFile));
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        SystemLog::line(noTrayMessage(AppSettings::shared(), settingsFile));
    m_icon->show();
}

MenuBarExtra::~MenuBarExtra() = default;

QString MenuBarExtra::noTrayMessage(const AppSettings& settings, const QString& settingsFile)
{
    QStringList shortcuts;
    for (HotkeyAction action : HotkeyActions::allCases) {
        if (const auto binding = settings.hotkey(action))
            shortcuts << HotkeyActions::title(action) + QLatin1Char(' ')
                    + KeyDisplay::bindingText(binding->keyCode, binding->modifiers);
    }
    QString text = QStringLiteral("BrimlowDesktop: no system tray is available, so the program shows no icon and no "
                                  "menu; only its shortcuts reach it");
    // Shortcuts are joined with commas, each as its title followed by the key text.
    text += shortcuts.isEmpty() ? QStringLiteral(" (none is set)") : QStringLiteral(": ") + shortcuts.join(u", ");
    return text + QStringLiteral(". Settings file: ") + settingsFile;
}
