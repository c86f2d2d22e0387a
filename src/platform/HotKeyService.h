#pragma once

#include <QObject>

// Identifies one registered hot key: an application signature and a number of its own.
struct HotKeyID {
    quint32 signature = 0;
    quint32 id = 0;

    friend bool operator==(const HotKeyID&, const HotKeyID&) = default;
};

// System-wide key combinations that reach this application whichever window has the
// keyboard. Keys are US-layout virtual key codes, modifiers the Carbon mask the bindings
// are stored in (command 0x100, shift 0x200, option 0x800, control 0x1000). Main thread only.
class HotKeyService : public QObject {
    Q_OBJECT
public:
    using Ref = quint64; // 0 is no registration

    static constexpr int noErr = 0;
    // Statuses are the X protocol's error codes where the server answered.
    static constexpr int badValue = 2; // the key is unknown or missing from this keyboard
    static constexpr int badAccess = 10; // another client (or an earlier registration of ours) holds it
    static constexpr int notConnected = -1; // no X server connection to register with

    using QObject::QObject;

    // Registers the combination; returns noErr and sets *ref, or a status and leaves *ref 0.
    virtual int registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyID id, Ref* ref) = 0;
    virtual int unregisterHotKey(Ref ref) = 0;

    static HotKeyService& system();

Q_SIGNALS:
    // One press of a registered combination (key repeat while held does not press again).
    void hotKeyPressed(HotKeyID id);
};
