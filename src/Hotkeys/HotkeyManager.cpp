#include "Hotkeys/HotkeyManager.h"

#include "Settings/AppSettings.h"
#include "base/NotificationCenter.h"
#include "base/SystemLog.h"
#include "platform/DesktopTerms.h"

#include <QApplication>
#include <QWidget>

HotkeyManager::HotkeyManager(
    HotKeyService& service, AppSettings& settings, NotificationCenter& notifications, QObject* parent)
    : QObject(parent)
    , m_service(service)
    , m_settings(settings)
{
    connect(&m_service, &HotKeyService::hotKeyPressed, this, &HotkeyManager::hotKeyPressed);
    notifications.addObserver(
        AppSettings::hotkeysChangedNotification, this, [this](const QString&, const QObject*) { reload(); });
}

HotkeyManager& HotkeyManager::shared()
{
    static HotkeyManager* manager
        = new HotkeyManager(HotKeyService::system(), AppSettings::shared(), NotificationCenter::defaultCenter());
    return *manager;
}

void HotkeyManager::unregisterAll()
{
    for (const auto& [action, ref] : m_hotKeyRefs)
        m_service.unregisterHotKey(ref);
    m_hotKeyRefs.clear();
}

void HotkeyManager::suspend()
{
    if (m_suspensions++ == 0)
        unregisterAll();
}

void HotkeyManager::resume()
{
    if (m_suspensions == 0)
        return;
    if (--m_suspensions == 0)
        reload();
}

void HotkeyManager::reload()
{
    if (m_suspensions > 0)
        return;
    m_registrationIssues.clear();
    unregisterAll();

    const HotkeyMap& bindings = m_settings.hotkeys();
    for (HotkeyAction action : HotkeyActions::allCases) {
        const auto it = bindings.find(HotkeyActions::rawValue(action));
        if (it == bindings.end() || !it->second.enabled)
            continue;
        HotKeyService::Ref ref = 0;
        const int status = m_service.registerHotKey(
            it->second.keyCode, it->second.modifiers, HotKeyID { signature, HotkeyActions::shortcutId(action) }, &ref);
        if (status == HotKeyService::noErr && ref != 0) {
            m_hotKeyRefs.emplace(action, ref);
        } else {
            m_registrationIssues << DesktopTerms::text(u"Could not register \u201C%1\u201D (OSStatus %2) \u2014 "
                                                       u"another app may already own this shortcut")
                                        .arg(HotkeyActions::title(action))
                                        .arg(status);
            // Only the Shortcuts tab shows the issue; a user who never opens it finds it here.
            SystemLog::line(QStringLiteral("HotkeyManager: ") + m_registrationIssues.last());
        }
    }
}

void HotkeyManager::hotKeyPressed(HotKeyID id)
{
    if (id.signature != signature || id.id < 1 || id.id > HotkeyActions::allCases.size())
        return;
    const HotkeyAction action = HotkeyActions::allCases[id.id - 1];
    QMetaObject::invokeMethod(
        this,
        [this, action] {
            if (!handler)
                return;
            // A shortcut pressed with a pop-up menu of ours open closes the menu first, as the
            // menu's own shortcuts do: the command may open a window that must come out in
            // front, and an open menu would keep the pointer and the keyboard.
            while (QWidget* popup = QApplication::activePopupWidget()) {
                if (!popup->close())
                    break;
            }
            handler(action);
        },
        Qt::QueuedConnection);
}
