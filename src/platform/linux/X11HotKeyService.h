#pragma once

#include "platform/HotKeyService.h"

#include <QByteArray>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <xcb/xcb.h>

class QSocketNotifier;
class XcbApplicationKeyFilter;

// Hot keys as passive key grabs on the root window, made on a connection of the service's
// own, read on the main thread. On that connection alone the server is asked for detectable
// auto-repeat (when it has XKB), so a held combination sends presses without releases while
// Qt's connection keeps the repeat handling Qt expects; elsewhere each repeat comes as a
// Release+Press pair with one timestamp, which is recognised too. While a window of ours
// holds an active keyboard grab, the keys arrive on Qt's connection instead and no passive
// grab sees them: those are read from Qt's connection and go through the same matching.
// The server sends each key event to one client only, so a press is never seen twice. Each
// combination is also grabbed with Caps Lock and Num Lock held, so either lock leaves the
// shortcut working. The server lets one client grab a combination twice, so our own
// registrations are tracked here and a second one fails like another client's would
// (BadAccess).
class X11HotKeyService : public HotKeyService {
    Q_OBJECT
public:
    explicit X11HotKeyService(QObject* parent = nullptr);
    // Grabs on the server named `displayName` (an empty name is $DISPLAY).
    explicit X11HotKeyService(const QByteArray& displayName, QObject* parent = nullptr);
    ~X11HotKeyService() override;

    int registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyID id, Ref* ref) override;
    int unregisterHotKey(Ref ref) override;

    // Whether the server granted detectable auto-repeat on the service's connection.
    bool detectableAutoRepeat() const { return m_detectableAutoRepeat; }
    // Takes one event from either connection: key presses of registered combinations and
    // the releases that end them. True when the event belongs to a shortcut (a press of a
    // registered combination, a repeat of one, or the release of a held one), which Qt's
    // widgets then do not see.
    bool handleEvent(const xcb_generic_event_t* event);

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
    void holdKey(xcb_keycode_t keycode);
    void forgetReleasedKeys();

    xcb_connection_t* m_connection = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<XcbApplicationKeyFilter> m_applicationKeys;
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
    // A press taken under a grab of ours may see its release go to another client, when the
    // grab ends while the key is down: the keyboard itself then says when it is up.
    QTimer m_releaseWatch;
    std::set<xcb_keycode_t> m_seenUp; // held keys the last look found up
    Ref m_nextRef = 1;
};
