#include "platform/linux/X11HotKeyService.h"

#include "platform/linux/VirtualKeySyms.h"
#include "platform/linux/XcbApplicationKeyFilter.h"
#include "platform/linux/XcbConnection.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <xcb/xcb_keysyms.h>
// The XKB header is C and names a field after the C++ keyword "explicit".
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

namespace {

struct KeySymbolsDeleter {
    void operator()(xcb_key_symbols_t* symbols) const { xcb_key_symbols_free(symbols); }
};

constexpr xcb_keysym_t numLockKeysym = 0xff7f;
constexpr xcb_keysym_t altKeysyms[] = { 0xffe9 /* Alt_L */, 0xffea /* Alt_R */ };
constexpr xcb_keysym_t superKeysyms[] = { 0xffeb /* Super_L */, 0xffec /* Super_R */ };
// How often a held shortcut key is looked at while its release may go to another client.
constexpr int releaseWatchMs = 50;

// The keyboard and modifier maps as they are now; read afresh for every registration so a
// changed layout is honoured.
class KeyboardMap {
public:
    explicit KeyboardMap(xcb_connection_t* connection)
        : m_symbols(xcb_key_symbols_alloc(connection))
        , m_modifiers(xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr))
    {
    }

    std::vector<xcb_keycode_t> keycodes(xcb_keysym_t keysym) const
    {
        std::vector<xcb_keycode_t> result;
        if (!m_symbols)
            return result;
        XcbReply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(m_symbols.get(), keysym));
        for (const xcb_keycode_t* c = codes.get(); c && *c != XCB_NO_SYMBOL; ++c) {
            if (std::find(result.begin(), result.end(), *c) == result.end())
                result.push_back(*c);
        }
        return result;
    }

    // The modifier bit (Mod1…Mod5) whose keys produce one of the keysyms, or `fallback`.
    uint16_t modifierMask(std::initializer_list<xcb_keysym_t> keysyms, uint16_t fallback) const
    {
        if (!m_modifiers)
            return fallback;
        const int perModifier = m_modifiers->keycodes_per_modifier;
        const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(m_modifiers.get());
        for (xcb_keysym_t keysym : keysyms) {
            for (xcb_keycode_t code : keycodes(keysym)) {
                for (int modifier = 3; modifier < 8; ++modifier) { // Mod1…Mod5
                    for (int i = 0; i < perModifier; ++i) {
                        if (map[modifier * perModifier + i] == code)
                            return uint16_t(1 << modifier);
                    }
                }
            }
        }
        return fallback;
    }

private:
    std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter> m_symbols;
    XcbReply<xcb_get_modifier_mapping_reply_t> m_modifiers;
};

xcb_window_t rootWindow(xcb_connection_t* connection, int screenNumber)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; it.rem && i < screenNumber; ++i)
        xcb_screen_next(&it);
    return it.rem ? it.data->root : 0;
}

} // namespace

HotKeyService& HotKeyService::system()
{
    static X11HotKeyService* service = new X11HotKeyService;
    return *service;
}

X11HotKeyService::X11HotKeyService(QObject* parent)
    : X11HotKeyService(QByteArray(), parent)
{
}

X11HotKeyService::X11HotKeyService(const QByteArray& displayName, QObject* parent)
    : HotKeyService(parent)
{
    m_releaseWatch.setInterval(releaseWatchMs);
    connect(&m_releaseWatch, &QTimer::timeout, this, &X11HotKeyService::forgetReleasedKeys);
    // Only where the program itself is shown on X11.
    if (!XcbConnection::application())
        return;
    int screenNumber = 0;
    xcb_connection_t* connection = nullptr;
    {
        std::lock_guard lock(XcbConnection::connectMutex());
        connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    }
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    m_root = rootWindow(m_connection, screenNumber);
    m_detectableAutoRepeat = requestDetectableAutoRepeat();
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11HotKeyService::readEvents);
    m_applicationKeys = std::make_unique<XcbApplicationKeyFilter>(
        [this](const xcb_generic_event_t* event) { return handleEvent(event); });
}

X11HotKeyService::~X11HotKeyService()
{
    m_applicationKeys.reset();
    m_notifier.reset();
    if (m_connection)
        xcb_disconnect(m_connection); // the server drops every grab of the connection
}

bool X11HotKeyService::requestDetectableAutoRepeat()
{
    // Some servers (VNC ones among them) have no XKB, and libxcb closes a connection that
    // sends a request of an extension the server lacks: ask whether it is there first.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_connection, &xcb_xkb_id);
    if (!extension || !extension->present)
        return false;
    XcbReply<xcb_xkb_use_extension_reply_t> xkb(xcb_xkb_use_extension_reply(
        m_connection, xcb_xkb_use_extension(m_connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    if (!xkb || !xkb->supported)
        return false;
    constexpr uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    XcbReply<xcb_xkb_per_client_flags_reply_t> flags(xcb_xkb_per_client_flags_reply(
        m_connection, xcb_xkb_per_client_flags(m_connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr));
    return flags && (flags->value & flag);
}

void X11HotKeyService::readEvents()
{
    if (!m_connection)
        return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        handleEvent(event);
        std::free(event);
    }
    if (xcb_connection_has_error(m_connection))
        m_notifier->setEnabled(false); // the server is gone; nothing more will come
}

void X11HotKeyService::readQueuedEventsLater()
{
    // A round trip may have pulled events off the socket into the connection's queue, where
    // the socket notifier does not see them.
    QMetaObject::invokeMethod(this, &X11HotKeyService::readEvents, Qt::QueuedConnection);
}

int X11HotKeyService::registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyID id, Ref* ref)
{
    *ref = 0;
    if (!m_connection || !m_root || xcb_connection_has_error(m_connection))
        return notConnected;
    readQueuedEventsLater();
    const std::optional<quint32> keysym = VirtualKeySyms::keysym(keyCode);
    if (!keysym)
        return badValue;

    const KeyboardMap keyboard(m_connection);
    const std::vector<xcb_keycode_t> keycodes = keyboard.keycodes(*keysym);
    if (keycodes.empty())
        return badValue;

    // command is Ctrl, option is Alt, shift is Shift, control is Super.
    uint16_t mask = 0;
    if (modifiers & 0x100)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & 0x200)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & 0x800)
        mask |= keyboard.modifierMask({ altKeysyms[0], altKeysyms[1] }, XCB_MOD_MASK_1);
    if (modifiers & 0x1000)
        mask |= keyboard.modifierMask({ superKeysyms[0], superKeysyms[1] }, XCB_MOD_MASK_4);
    m_numLockMask = keyboard.modifierMask({ numLockKeysym }, 0);

    Registration registration { 0, id, {}, { 0, XCB_MOD_MASK_LOCK } };
    if (m_numLockMask) {
        registration.lockVariants.push_back(m_numLockMask);
        registration.lockVariants.push_back(uint16_t(m_numLockMask | XCB_MOD_MASK_LOCK));
    }
    for (xcb_keycode_t keycode : keycodes)
        registration.grabs.push_back({ keycode, mask });

    for (const Registration& existing : m_registrations) {
        for (const Grab& grab : registration.grabs) {
            if (std::find(existing.grabs.begin(), existing.grabs.end(), grab) != existing.grabs.end())
                return badAccess;
        }
    }

    // Send every grab, then collect the answers: one round trip for the whole set.
    struct Pending {
        Grab grab;
        uint16_t variant;
        xcb_void_cookie_t cookie;
    };
    std::vector<Pending> pending;
    for (const Grab& grab : registration.grabs) {
        for (uint16_t variant : registration.lockVariants) {
            pending.push_back({ grab, variant,
                xcb_grab_key_checked(m_connection, 0, m_root, uint16_t(grab.modifiers | variant), grab.keycode,
                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC) });
        }
    }
    int status = noErr;
    std::vector<const Pending*> granted;
    for (const Pending& p : pending) {
        XcbReply<xcb_generic_error_t> error(xcb_request_check(m_connection, p.cookie));
        if (error) {
            if (status == noErr)
                status = error->error_code;
        } else {
            granted.push_back(&p);
        }
    }
    if (status != noErr) {
        // Leave nothing half-registered: the combination either works with every lock state or not at all.
        for (const Pending* p : granted)
            xcb_ungrab_key(m_connection, p->grab.keycode, m_root, uint16_t(p->grab.modifiers | p->variant));
        xcb_flush(m_connection);
        return status;
    }

    registration.ref = m_nextRef++;
    *ref = registration.ref;
    m_registrations.push_back(std::move(registration));
    return noErr;
}

int X11HotKeyService::unregisterHotKey(Ref ref)
{
    const auto it = std::find_if(
        m_registrations.begin(), m_registrations.end(), [ref](const Registration& r) { return r.ref == ref; });
    if (it == m_registrations.end())
        return badValue;
    ungrab(*it);
    m_registrations.erase(it);
    if (m_connection)
        xcb_flush(m_connection);
    return noErr;
}

void X11HotKeyService::ungrab(const Registration& registration)
{
    if (!m_connection)
        return;
    for (const Grab& grab : registration.grabs) {
        for (uint16_t variant : registration.lockVariants)
            xcb_ungrab_key(m_connection, grab.keycode, m_root, uint16_t(grab.modifiers | variant));
    }
}

const X11HotKeyService::Registration* X11HotKeyService::registrationFor(xcb_keycode_t keycode, uint16_t state) const
{
    // Core modifier bits only (button and keyboard-group bits dropped), without the locks.
    const uint16_t modifiers = state & 0xff & ~uint16_t(XCB_MOD_MASK_LOCK | m_numLockMask);
    for (const Registration& registration : m_registrations) {
        if (std::find(registration.grabs.begin(), registration.grabs.end(), Grab { keycode, modifiers })
            != registration.grabs.end())
            return &registration;
    }
    return nullptr;
}

bool X11HotKeyService::handleEvent(const xcb_generic_event_t* event)
{
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_KEY_RELEASE) {
        const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(event);
        m_lastRelease = { release->detail, release->time };
        if (!m_held.erase(release->detail))
            return false;
        m_seenUp.erase(release->detail);
        if (m_held.empty())
            m_releaseWatch.stop();
        return true;
    }
    if (type != XCB_KEY_PRESS)
        return false;
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    const Registration* registration = registrationFor(press->detail, press->state);
    if (!registration)
        return false;
    // A connection without detectable auto-repeat (Qt's always, ours on a server that
    // refused it) gets a held key as Release+Press pairs sharing one timestamp; a real
    // second press always comes later.
    const bool repeat = m_lastRelease && m_lastRelease->keycode == press->detail && m_lastRelease->time == press->time;
    m_lastRelease.reset();
    const bool first = !m_held.contains(press->detail);
    holdKey(press->detail);
    if (first && !repeat)
        Q_EMIT hotKeyPressed(registration->id);
    return true;
}

void X11HotKeyService::holdKey(xcb_keycode_t keycode)
{
    m_held.insert(keycode);
    m_seenUp.erase(keycode);
    if (m_connection && !m_releaseWatch.isActive())
        m_releaseWatch.start();
}

void X11HotKeyService::forgetReleasedKeys()
{
    if (!m_connection || xcb_connection_has_error(m_connection)) {
        m_held.clear();
        m_seenUp.clear();
        m_releaseWatch.stop();
        return;
    }
    XcbReply<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(m_connection, xcb_query_keymap(m_connection), nullptr));
    // The events that came before the answer tell of the keys before it: they go first, or
    // a repeat still queued would be taken for a new press of a key already let go.
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(m_connection)) {
        handleEvent(event);
        std::free(event);
    }
    if (!keymap)
        return;
    // Events read along with the answer may be newer than it: a key pressed again just after
    // the look is down although the answer says up. A key is let go once two looks in a row,
    // with no press of it in between, found it up.
    std::erase_if(m_held, [&](xcb_keycode_t keycode) {
        if (keymap->keys[keycode / 8] & (1 << (keycode % 8))) {
            m_seenUp.erase(keycode);
            return false;
        }
        if (m_seenUp.insert(keycode).second)
            return false;
        m_seenUp.erase(keycode);
        return true;
    });
    if (m_held.empty())
        m_releaseWatch.stop();
}
