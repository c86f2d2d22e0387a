/*
 * Opens a connection to the X server apart from Qt's, picks the screen the display name selects,
 * and records once which extensions and versions the server offers. Other code sends its own
 * requests through get() and root(), reads properties and atoms through the helpers here, and
 * checks isConnected() before use, since the server may go away later. Atom lookups are cached
 * under a mutex; every other helper makes a fresh round trip.
 */
#include "platform/linux/XcbConnection.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <cstring>

xcb_connection_t* XcbConnection::application()
{
    // Null when there is no GUI application or Qt is not running on its X11 platform.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

std::mutex& XcbConnection::connectMutex()
{
    static std::mutex mutex;
    return mutex;
}

XcbConnection::XcbConnection(const QByteArray& displayName)
{
    int screenNumber = 0;
    {
        std::lock_guard lock(connectMutex());
        // xcb_connect returns a connection object even when it fails, so the error is checked
        // next.
        m_connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    }
    if (xcb_connection_has_error(m_connection))
        return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // The display's screen number picks one of the roots, so ":0.1" gives 1 and skips the first; a
    // number past the list leaves m_screen null, and isConnected() then stays false.
    for (int i = 0; it.rem && i < screenNumber; ++i)
        xcb_screen_next(&it);
    m_screen = it.rem ? it.data : nullptr;
    queryExtensions();
}

XcbConnection::~XcbConnection()
{
    // xcb_disconnect also frees a connection that failed or broke.
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool XcbConnection::isConnected() const
{
    return m_connection && m_screen && xcb_connection_has_error(m_connection) == 0;
}

QRect XcbConnection::rootRect() const
{
    return m_screen ? QRect(0, 0, m_screen->width_in_pixels, m_screen->height_in_pixels) : QRect();
}

void XcbConnection::queryExtensions()
{
    // Each extension is asked for its version once: XFixes and Damage refuse requests from
    // clients that never announced one.
    auto present = [&](xcb_extension_t* ext) {
        const xcb_query_extension_reply_t* data = xcb_get_extension_data(m_connection, ext);
        return data && data->present;
    };
    if (present(&xcb_shm_id)) {
        XcbReply<xcb_shm_query_version_reply_t> r(
            xcb_shm_query_version_reply(m_connection, xcb_shm_query_version(m_connection), nullptr));
        m_hasShm = bool(r);
    }
    if (present(&xcb_xfixes_id)) {
        XcbReply<xcb_xfixes_query_version_reply_t> r(
            xcb_xfixes_query_version_reply(m_connection, xcb_xfixes_query_version(m_connection, 4, 0), nullptr));
        // XFixes counts from major version 1, Composite needs at least 0.2, and RandR needs 1.5
        // for monitors.
        m_hasXFixes = r && r->major_version >= 1;
    }
    if (present(&xcb_composite_id)) {
        XcbReply<xcb_composite_query_version_reply_t> r(
            xcb_composite_query_version_reply(m_connection, xcb_composite_query_version(m_connection, 0, 4), nullptr));
        m_hasComposite = r && (r->major_version > 0 || r->minor_version >= 2);
    }
    if (present(&xcb_damage_id)) {
        XcbReply<xcb_damage_query_version_reply_t> r(
            xcb_damage_query_version_reply(m_connection, xcb_damage_query_version(m_connection, 1, 1), nullptr));
        m_hasDamage = bool(r);
        // present() has just returned this same data non-null; first_event is the code that Damage
        // notifications arrive with.
        m_damageEventBase = xcb_get_extension_data(m_connection, &xcb_damage_id)->first_event;
    }
    if (present(&xcb_randr_id)) {
        XcbReply<xcb_randr_query_version_reply_t> r(
            xcb_randr_query_version_reply(m_connection, xcb_randr_query_version(m_connection, 1, 5), nullptr));
        m_hasRandrMonitors = r && (r->major_version > 1 || r->minor_version >= 5);
    }
}

xcb_atom_t XcbConnection::atom(const char* name)
{
    const QByteArray key(name);
    {
        std::lock_guard lock(m_atomMutex);
        if (const auto it = m_atoms.constFind(key); it != m_atoms.constEnd())
            return *it;
    }
    // The lock is not held during the round trip, so two threads may both intern one name; the
    // server gives both the same atom, and the second insert stores the same value.
    XcbReply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(key.size()), key.constData()), nullptr));
    // A failed lookup is not cached, so a later call asks again.
    if (!r)
        return XCB_ATOM_NONE;
    std::lock_guard lock(m_atomMutex);
    m_atoms.insert(key, r->atom);
    return r->atom;
}

QString XcbConnection::atomName(xcb_atom_t atom) const
{
    XcbReply<xcb_get_atom_name_reply_t> r(
        xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, atom), nullptr));
    if (!r)
        return {};
    return QString::fromUtf8(xcb_get_atom_name_name(r.get()), xcb_get_atom_name_name_length(r.get()));
}

bool XcbConnection::sync() const
{
    // GetInputFocus is a cheap request with a reply; its arrival means the server has processed
    // everything sent before. False when the connection has failed.
    XcbReply<xcb_get_input_focus_reply_t> r(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    return bool(r);
}

std::optional<QByteArray> XcbConnection::property(
    xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint32_t maxLongs) const
{
    XcbReply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, maxLongs), nullptr));
    // A reply type of NONE means the property is unset; a property of another type than the one
    // asked returns its real type with no bytes, which gives an empty array.
    if (!r || r->type == XCB_ATOM_NONE)
        return std::nullopt;
    const int length = xcb_get_property_value_length(r.get());
    return QByteArray(static_cast<const char*>(xcb_get_property_value(r.get())), length);
}

std::vector<quint32> XcbConnection::cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const
{
    std::vector<quint32> values;
    XcbReply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 65536), nullptr));
    // Up to 65536 longs are read; only 32-bit data is accepted, and the count is the byte length
    // divided by 4.
    if (!r || r->format != 32)
        return values;
    const int count = xcb_get_property_value_length(r.get()) / 4;
    // An empty vector's data() may be null, and memcpy must not be given one.
    if (count <= 0)
        return values;
    values.resize(count);
    std::memcpy(values.data(), xcb_get_property_value(r.get()), size_t(count) * 4);
    return values;
}

std::optional<quint32> XcbConnection::cardinal(xcb_window_t window, xcb_atom_t property) const
{
    const std::vector<quint32> values = cardinals(window, property, XCB_ATOM_CARDINAL);
    if (values.empty())
        return std::nullopt;
    // Only the first value of a CARDINAL property; nothing when it is unset, of another type or
    // empty.
    return values.front();
}
