#pragma once

#include <QtGlobal>

#include <initializer_list>

struct xcb_connection_t;

// The keyboard as another X client uses it: presses sent through XTest, and a probe that
// tells whether a key combination is already grabbed by some client.
class XTestKeyboard {
public:
    static constexpr quint32 controlL = 0xffe3;
    static constexpr quint32 shiftL = 0xffe1;

    XTestKeyboard(); // connects to $DISPLAY
    ~XTestKeyboard();
    XTestKeyboard(const XTestKeyboard&) = delete;
    XTestKeyboard& operator=(const XTestKeyboard&) = delete;

    bool isConnected() const;
    // Presses the modifiers, taps the key and releases the modifiers; waits until the server
    // has processed them.
    void tap(quint32 keysym, std::initializer_list<quint32> modifiers);
    // Taps the combination with a window of ours holding the keyboard focus; true when the
    // press did not reach that window, because another client grabbed the combination (which
    // then received the press). Nothing is grabbed here, so a client registering its own
    // grabs at the same moment cannot collide with this probe.
    bool tapIsTakenByAGrab(quint32 keysym, std::initializer_list<quint32> modifiers);

private:
    quint8 keycode(quint32 keysym) const;
    void sync();
    bool ensureProbeWindow();

    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    quint32 m_probeWindow = 0;
};
