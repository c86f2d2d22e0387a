#pragma once

#include "platform/HotKeyService.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <xcb/xcb.h>

class QSocketNotifier;

// Hot keys as passive key grabs on the root window, made on a connection of the service's
// own, read on the main thread. On that connection alone the server is asked for detectable
// auto-repeat, so a held combination sends presses without releases while Qt's connection
// keeps the repeat handling Qt expects; a server that refuses still sends each repeat as a
// Release+Press pair with one timestamp, which is recognised too. Each combination is also
// grabbed with Caps Lock and Num Lock held, so either lock leaves the shortcut working. The
// server lets one client grab a combination twice, so our own registrations are tracked
// here and a second one fails like another client's would (BadAccess).
class X11HotKeyService : public HotKeyService {
    Q_OBJECT
public:
    explicit X11HotKeyService(QObject* parent = nullptr);
    ~X11HotKeyService() override;

    int registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyID id, Ref* ref) override;
    int unregisterHotKey(Ref ref) override;

    // Whether the server granted detectable auto-repeat on the service's connection.
    bool detectableAutoRepeat() const { return m_detectableAutoRepeat; }
    // Takes one event from the connection: key presses of registered combinations and the
    // releases that end them.
    void handleEvent(const xcb_generic_event_t* event);

private:
    struct Grab {
        xcb_keycode_t keycode;
        uint16_t modifiers; // without the lock variants
        friend auto operator<=>(const Grab&, const Grab&) = default;
    };
    struct Registration {
        Ref ref;
        HotKeyID id;
        std::vector<Grab> grabs;
        std::vector<uint16_t> lockVariants;
    };

    bool requestDetectableAutoRepeat();
    void readEvents();
    void readQueuedEventsLater();
    void ungrab(const Registration& registration);
    const Registration* registrationFor(xcb_keycode_t keycode, uint16_t state) const;

    xcb_connection_t* m_connection = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_detectableAutoRepeat = false;
    xcb_window_t m_root = 0;
    std::vector<Registration> m_registrations;
    uint16_t m_numLockMask = 0;
    struct Release {
        xcb_keycode_t keycode;
        xcb_timestamp_t time;
    };
    std::set<xcb_keycode_t> m_held;
    std::optional<Release> m_lastRelease;
    Ref m_nextRef = 1;
};
