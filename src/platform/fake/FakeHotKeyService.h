#pragma once

#include "platform/HotKeyService.h"

#include <map>
#include <set>
#include <utility>

// Scriptable stand-in for tests: registrations are kept in a table, combinations can be
// marked as held by another client, and presses are sent by hand.
class FakeHotKeyService : public HotKeyService {
public:
    struct Registration {
        quint32 keyCode;
        quint32 modifiers;
        HotKeyID id;
    };

    std::map<Ref, Registration> registrations;
    std::set<std::pair<quint32, quint32>> heldElsewhere; // (keyCode, modifiers)
    int unregisterCalls = 0;

    int registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyID id, Ref* ref) override;
    int unregisterHotKey(Ref ref) override;

    // Presses the combination as the desktop would: only a registered one reaches the signal.
    bool press(quint32 keyCode, quint32 modifiers);
    // Delivers a press with any identifier, as a foreign or damaged event would carry.
    void deliver(HotKeyID id) { Q_EMIT hotKeyPressed(id); }

private:
    Ref m_nextRef = 1;
};
