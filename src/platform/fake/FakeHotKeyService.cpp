/*
 * Keeps registrations by ref and refuses a combination that is already registered or marked as
 * held elsewhere; press emits the registered id.
 */
#include "platform/fake/FakeHotKeyService.h"

int FakeHotKeyService::registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyID id, Ref* ref)
{
    *ref = 0;
    // The ref is zeroed first, so a refused registration hands back 0.
    if (heldElsewhere.contains({ keyCode, modifiers }))
        return badAccess;
    for (const auto& [existingRef, r] : registrations) {
        if (r.keyCode == keyCode && r.modifiers == modifiers)
            return badAccess;
    }
    *ref = m_nextRef++;
    registrations.emplace(*ref, Registration { keyCode, modifiers, id });
    return noErr;
}

int FakeHotKeyService::unregisterHotKey(Ref ref)
{
    ++unregisterCalls;
    // Every call is counted; an unknown or already released ref gives badValue.
    return registrations.erase(ref) ? noErr : badValue;
}

bool FakeHotKeyService::press(quint32 keyCode, quint32 modifiers)
{
    for (const auto& [ref, r] : registrations) {
        if (r.keyCode == keyCode && r.modifiers == modifiers) {
            Q_EMIT hotKeyPressed(r.id);
            return true;
        }
    }
    return false;
}
