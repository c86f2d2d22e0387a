#pragma once

#include "platform/HotKeyService.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include <xcb/xcb.h>

// Hot keys as passive key grabs on the root window, made on Qt's own X connection so the
// presses arrive through Qt's native event filter on the main thread. Each combination is
// also grabbed with Caps Lock and Num Lock held, so either lock leaves the shortcut working.
// The server lets one client grab a combination twice, so our own registrations are
// tracked here and a second one fails like another client's would (BadAccess).
class X11HotKeyService : public HotKeyService, public QAbstractNativeEventFilter {
public:
    explicit X11HotKeyService(QObject* parent = nullptr);
    ~X11HotKeyService() override;

    int registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyID id, Ref* ref) override;
    int unregisterHotKey(Ref ref) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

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

    void ungrab(const Registration& registration);
    const Registration* registrationFor(xcb_keycode_t keycode, uint16_t state) const;

    xcb_connection_t* m_connection = nullptr;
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
