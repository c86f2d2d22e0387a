#pragma once

#include "Settings/HotkeyAction.h"
#include "platform/HotKeyService.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <map>

class AppSettings;
class NotificationCenter;

// Registers the four global commands' shortcuts with the desktop and turns each press
// into a call of `handler` on a later turn of the main thread's event loop.
class HotkeyManager : public QObject {
    Q_OBJECT
public:
    // "NVHK", the first character in the most significant byte.
    static constexpr quint32 signature = (quint32('N') << 24) | (quint32('V') << 16) | (quint32('H') << 8) | 'K';

    HotkeyManager(
        HotKeyService& service, AppSettings& settings, NotificationCenter& notifications, QObject* parent = nullptr);

    static HotkeyManager& shared();

    // Set once by start-up; nothing happens for a press while it is empty.
    std::function<void(HotkeyAction)> handler;

    // One user-facing text per binding that failed to register in the last reload.
    const QStringList& registrationIssues() const { return m_registrationIssues; }

    // While the user records a new shortcut our own grabs would take the very keys being
    // recorded: suspending unregisters every shortcut until the last suspension is resumed,
    // which registers them again. Reloads meanwhile wait for that; the issues are kept.
    void suspend();
    void resume();
    bool isSuspended() const { return m_suspensions > 0; }

public Q_SLOTS:
    // Unregisters everything, then registers every enabled binding in action order.
    void reload();

private:
    void hotKeyPressed(HotKeyID id);
    void unregisterAll();

    HotKeyService& m_service;
    AppSettings& m_settings;
    QStringList m_registrationIssues;
    std::map<HotkeyAction, HotKeyService::Ref> m_hotKeyRefs;
    int m_suspensions = 0;
};
