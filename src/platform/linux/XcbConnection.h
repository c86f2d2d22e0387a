#pragma once

#include <QByteArray>
#include <QHash>
#include <QRect>
#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Frees what xcb hands out (replies, errors) with free().
struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, XcbFree>;

// A connection of our own to the X server, kept apart from Qt's: captures run on worker
// threads, must survive (and report) a server that goes away, and tests point it at a
// server of their choice. xcb itself is thread-safe; the atom cache is locked.
class XcbConnection {
public:
    // An empty name connects to $DISPLAY. Never throws: check isConnected().
    explicit XcbConnection(const QByteArray& displayName = {});
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    // Held around every connection to the X server this process opens, ours and those a
    // library opens for itself (the sound server's client reads its settings from the
    // root window). Connecting reads the authority file through libXau, whose file name
    // lives in one static buffer: two connections opened at once would write it together.
    static std::mutex& connectMutex();
    // Qt's own connection, which its windows live on; null when the program is not shown on X11.
    static xcb_connection_t* application();

    // False when the server could not be reached or has gone away since.
    bool isConnected() const;
    xcb_connection_t* get() const { return m_connection; }
    xcb_screen_t* screen() const { return m_screen; }
    xcb_window_t root() const { return m_screen ? m_screen->root : XCB_NONE; }
    QRect rootRect() const;

    bool hasShm() const { return m_hasShm; }
    bool hasXFixes() const { return m_hasXFixes; }
    bool hasComposite() const { return m_hasComposite; }
    bool hasDamage() const { return m_hasDamage; }
    bool hasRandrMonitors() const { return m_hasRandrMonitors; }
    uint8_t damageEventBase() const { return m_damageEventBase; }

    // Interned once and cached; XCB_ATOM_NONE when the server does not answer.
    xcb_atom_t atom(const char* name);
    QString atomName(xcb_atom_t atom) const;

    // One round trip: every request sent before it has been handled when it returns.
    bool sync() const;

    // The raw bytes of a property (any type when `type` is XCB_ATOM_ANY); nothing when unset.
    std::optional<QByteArray> property(
        xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint32_t maxLongs = 4096) const;
    std::optional<quint32> cardinal(xcb_window_t window, xcb_atom_t property) const;
    std::vector<quint32> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const;

private:
    void queryExtensions();

    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_screen = nullptr;
    bool m_hasShm = false;
    bool m_hasXFixes = false;
    bool m_hasComposite = false;
    bool m_hasDamage = false;
    bool m_hasRandrMonitors = false;
    uint8_t m_damageEventBase = 0;
    mutable std::mutex m_atomMutex;
    QHash<QByteArray, xcb_atom_t> m_atoms;
};
