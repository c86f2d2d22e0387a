/*
 * Lists the windows on an X11 screen by querying the server over XCB. list builds XcbWindow
 * records back to front, from the window manager's client list or, without a manager, from the
 * root's children, and gives each a layer from its EWMH window type or its override-redirect flag.
 * topLevelOf climbs parent links to the child of the root, and topLevelsOf combines that climb
 * with _NET_WM_PID to find the root children of given processes. viewableTopLevels reads only the
 * server's own stacking. list, topLevelsOf and viewableTopLevels send all their requests before
 * reading the first reply, so each costs one round trip.
 */
#include "platform/linux/XcbWindowList.h"

#include <algorithm>
#include <vector>

namespace {

// Window layers in the spirit of other desktops' window levels: 0 is an ordinary
// application window, everything that is part of the desktop itself lies elsewhere.
struct TypeLayer {
    const char* type;
    int layer;
};
// Looked up by atom in list, where only the first known type in a window's _NET_WM_WINDOW_TYPE
// counts. A window with no type from this table stays at layer 0, or at overrideRedirectLayer when
// override-redirect. The desktop entry is the only negative one, so it lies below every other
// entry.
constexpr TypeLayer typeLayers[] = {
    { "_NET_WM_WINDOW_TYPE_DESKTOP", -2147483628 },
    { "_NET_WM_WINDOW_TYPE_NORMAL", 0 },
    { "_NET_WM_WINDOW_TYPE_DIALOG", 0 },
    { "_NET_WM_WINDOW_TYPE_UTILITY", 0 },
    { "_NET_WM_WINDOW_TYPE_SPLASH", 0 },
    { "_NET_WM_WINDOW_TYPE_TOOLBAR", 3 },
    { "_NET_WM_WINDOW_TYPE_MENU", 3 },
    { "_NET_WM_WINDOW_TYPE_DOCK", 20 },
    { "_NET_WM_WINDOW_TYPE_NOTIFICATION", 25 },
    { "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", 101 },
    { "_NET_WM_WINDOW_TYPE_POPUP_MENU", 101 },
    { "_NET_WM_WINDOW_TYPE_COMBO", 101 },
    { "_NET_WM_WINDOW_TYPE_TOOLTIP", 200 },
    { "_NET_WM_WINDOW_TYPE_DND", 500 },
};
// Override-redirect windows bypass the window manager: menus, tooltips, overlays.
constexpr int overrideRedirectLayer = 101;

// Returns ids back to front. Under a live window manager it prefers _NET_CLIENT_LIST_STACKING and
// falls back to _NET_CLIENT_LIST when that is empty or unset. Without a manager, or when both are
// empty, it uses the root's children as the server stacks them. The result is empty only when that
// tree query fails.
std::vector<xcb_window_t> stackingOrder(XcbConnection& connection)
{
    if (XcbWindowList::hasWindowManager(connection)) {
        for (const char* name : { "_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST" }) {
            std::vector<quint32> ids = connection.cardinals(connection.root(), connection.atom(name), XCB_ATOM_WINDOW);
            if (!ids.empty())
                return { ids.begin(), ids.end() };
        }
    }
    xcb_connection_t* c = connection.get();
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, connection.root()), nullptr));
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return { children, children + xcb_query_tree_children_length(tree.get()) };
}

// Cuts at the first NUL, so a property holding several NUL-separated strings yields only its
// first: "abc\0def" gives "abc". Bytes are read as Latin-1.
QString latin1(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.left(bytes.indexOf('\0') < 0 ? bytes.size() : bytes.indexOf('\0')));
}

} // namespace

bool XcbWindowList::hasWindowManager(XcbConnection& connection)
{
    // A window manager points the root's _NET_SUPPORTING_WM_CHECK at a window whose own property
    // of the same name points back at itself. Both reads must agree.
    const xcb_atom_t check = connection.atom("_NET_SUPPORTING_WM_CHECK");
    const std::vector<quint32> ids = connection.cardinals(connection.root(), check, XCB_ATOM_WINDOW);
    if (ids.empty())
        return false;
    // A stale property left by a window manager that died points at a window that is gone
    // or no longer points at itself.
    const std::vector<quint32> self = connection.cardinals(ids.front(), check, XCB_ATOM_WINDOW);
    return !self.empty() && self.front() == ids.front();
}

xcb_window_t XcbWindowList::topLevelOf(XcbConnection& connection, xcb_window_t window)
{
    return topLevelOf(connection.get(), window);
}

// Climbs one query_tree per step until the parent is the root, and returns the window just below
// it. The root itself, whose parent is XCB_NONE, is returned as is. Gives XCB_NONE when a query
// fails, for example because the window was destroyed during the climb, or after 64 levels, which
// bounds the loop.
xcb_window_t XcbWindowList::topLevelOf(xcb_connection_t* c, xcb_window_t window)
{
    for (int depth = 0; depth < 64 && window != XCB_NONE; ++depth) {
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree)
            return XCB_NONE;
        if (tree->parent == tree->root || tree->parent == XCB_NONE)
            return window;
        window = tree->parent;
    }
    return XCB_NONE;
}

// Makes two passes. Clients from list() whose _NET_WM_PID matches are mapped up to their frames.
// Then every direct child of the root is checked for a _NET_WM_PID of its own, which catches
// windows that list() does not return. The set collapses duplicates from the two passes.
QSet<xcb_window_t> XcbWindowList::topLevelsOf(XcbConnection& connection, const QSet<qint32>& processes)
{
    QSet<xcb_window_t> tops;
    for (const XcbWindow& window : list(connection)) {
        if (window.processID && processes.contains(*window.processID))
            tops.insert(topLevelOf(connection, window.id));
    }
    xcb_connection_t* c = connection.get();
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, connection.root()), nullptr));
    if (!tree)
        return tops;
    const xcb_atom_t pidAtom = connection.atom("_NET_WM_PID");
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // All requests go out before the first reply is read: one round trip for the whole tree.
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        cookies.push_back(xcb_get_property(c, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1));
    for (int i = 0; i < count; ++i) {
        XcbReply<xcb_get_property_reply_t> pid(xcb_get_property_reply(c, cookies[size_t(i)], nullptr));
        // Only a 32-bit property holding at least one whole value is read. Anything shorter or of
        // another format is passed over.
        if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) >= 4) {
            const quint32 value = *static_cast<const quint32*>(xcb_get_property_value(pid.get()));
            if (processes.contains(qint32(value)))
                tops.insert(children[i]);
        }
    }
    return tops;
}

// Under a window manager, every listed client is returned, mapped or not, and viewable says
// whether the user can see it. Without one, only mapped input-output children of the root are
// kept. A window whose attributes, geometry or position reply fails is dropped. pixels is the
// client area at its root position, without the border.
QList<XcbWindow> XcbWindowList::list(XcbConnection& connection)
{
    QList<XcbWindow> windows;
    if (!connection.isConnected())
        return windows;
    xcb_connection_t* c = connection.get();
    const std::vector<xcb_window_t> ids = stackingOrder(connection);
    const xcb_atom_t pidAtom = connection.atom("_NET_WM_PID");
    const xcb_atom_t netName = connection.atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = connection.atom("UTF8_STRING");
    const xcb_atom_t typeAtom = connection.atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t stateAtom = connection.atom("_NET_WM_STATE");
    const xcb_atom_t hiddenAtom = connection.atom("_NET_WM_STATE_HIDDEN");
    const xcb_atom_t desktopAtom = connection.atom("_NET_WM_DESKTOP");
    // Windows on another workspace are not in front of the user, mapped or not (some
    // window managers keep them mapped and only move them out of sight).
    const std::vector<quint32> currentDesktop
        = connection.cardinals(connection.root(), connection.atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
    // Type atoms are interned once per call, so each window's types can be matched with a hash
    // lookup.
    QHash<xcb_atom_t, int> layerOfType;
    for (const TypeLayer& entry : typeLayers)
        layerOfType.insert(connection.atom(entry.type), entry.layer);

    // All requests go out before the first reply is read: one round trip for the whole list.
    struct Pending {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t position;
        xcb_get_property_cookie_t pid, wmClass, netName, wmName, type, state, desktop;
    };
    std::vector<Pending> pending;
    pending.reserve(ids.size());
    for (xcb_window_t id : ids) {
        // Lengths are in 32-bit units. That allows up to 1 KiB for WM_CLASS, up to 4 KiB for each
        // title, up to 32 type and 32 state atoms, and one value for the pid and the desktop.
        pending.push_back({ xcb_get_window_attributes(c, id), xcb_get_geometry(c, id),
            xcb_translate_coordinates(c, id, connection.root(), 0, 0),
            xcb_get_property(c, 0, id, pidAtom, XCB_ATOM_CARDINAL, 0, 1),
            xcb_get_property(c, 0, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
            xcb_get_property(c, 0, id, netName, utf8, 0, 1024),
            xcb_get_property(c, 0, id, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 1024),
            xcb_get_property(c, 0, id, typeAtom, XCB_ATOM_ATOM, 0, 32),
            xcb_get_property(c, 0, id, stateAtom, XCB_ATOM_ATOM, 0, 32),
            xcb_get_property(c, 0, id, desktopAtom, XCB_ATOM_CARDINAL, 0, 1) });
    }
    // An unset property (type NONE) gives nullopt. A property of a type other than the one
    // requested arrives with no value, so it gives an empty array.
    const auto value = [&](xcb_get_property_cookie_t cookie) -> std::optional<QByteArray> {
        XcbReply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, cookie, nullptr));
        if (!r || r->type == XCB_ATOM_NONE)
            return std::nullopt;
        return QByteArray(
            static_cast<const char*>(xcb_get_property_value(r.get())), xcb_get_property_value_length(r.get()));
    };
    const bool fromTree = !hasWindowManager(connection);
    for (size_t i = 0; i < ids.size(); ++i) {
        const Pending& p = pending[i];
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, p.attributes, nullptr));
        XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, p.geometry, nullptr));
        XcbReply<xcb_translate_coordinates_reply_t> position(xcb_translate_coordinates_reply(c, p.position, nullptr));
        // All seven replies are read before the checks below can skip the window, so no reply is
        // left waiting in the connection.
        const std::optional<QByteArray> pid = value(p.pid);
        const std::optional<QByteArray> wmClass = value(p.wmClass);
        const std::optional<QByteArray> title = value(p.netName);
        const std::optional<QByteArray> oldTitle = value(p.wmName);
        const std::optional<QByteArray> types = value(p.type);
        const std::optional<QByteArray> states = value(p.state);
        const std::optional<QByteArray> desktop = value(p.desktop);
        // A window that closed while we asked is simply not listed.
        if (!attributes || !geometry || !position)
            continue;
        const bool viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        // Root children include unmapped and input-only windows, so only those that can show
        // pixels are kept. A manager's client list is kept whole and judged by viewable instead.
        if (fromTree && (!viewable || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT))
            continue;
        bool hidden = false;
        if (states) {
            const auto* atoms = reinterpret_cast<const quint32*>(states->constData());
            // _NET_WM_STATE is a list of 32-bit atoms. The division drops a trailing partial atom.
            for (int t = 0; t < states->size() / 4 && !hidden; ++t)
                hidden = atoms[t] == hiddenAtom;
        }
        // 0xFFFFFFFF: on every workspace.
        bool elsewhere = false;
        // Needs both the window's _NET_WM_DESKTOP and the root's current desktop; if either is
        // missing, the window counts as on the current workspace. For example, with current 1, a
        // window on 2 is elsewhere, and a window on 0xFFFFFFFF is not.
        if (desktop && desktop->size() >= 4 && !currentDesktop.empty()) {
            const quint32 on = *reinterpret_cast<const quint32*>(desktop->constData());
            elsewhere = on != 0xFFFFFFFFu && on != currentDesktop.front();
        }

        XcbWindow window;
        window.id = ids[i];
        window.pixels = QRect(position->dst_x, position->dst_y, geometry->width, geometry->height);
        window.viewable = viewable && !hidden && !elsewhere;
        // The override-redirect default applies when no type below matches.
        window.layer = attributes->override_redirect ? overrideRedirectLayer : 0;
        if (types && types->size() >= 4) {
            // The first type the window lists that we know decides, as the EWMH asks.
            const auto* atoms = reinterpret_cast<const quint32*>(types->constData());
            for (int t = 0; t < types->size() / 4; ++t) {
                if (const auto it = layerOfType.constFind(atoms[t]); it != layerOfType.constEnd()) {
                    // An override-redirect window never counts as an ordinary one.
                    if (*it != 0 || !attributes->override_redirect)
                        window.layer = *it;
                    break;
                }
            }
        }
        // The pid is stored as signed, to compare with the qint32 sets that topLevelsOf receives.
        if (pid && pid->size() >= 4)
            window.processID = qint32(*reinterpret_cast<const quint32*>(pid->constData()));
        if (wmClass) {
            // WM_CLASS holds the instance, then the class, each ending in NUL. The class is used,
            // and the instance when the class is empty or absent: "term\0Term\0" gives "Term".
            const QList<QByteArray> parts = wmClass->split('\0');
            window.className = latin1(parts.value(1).isEmpty() ? parts.value(0) : parts.value(1));
        }
        // _NET_WM_NAME is decoded as UTF-8. WM_NAME, requested in any type, is read as Latin-1 up
        // to its first NUL.
        if (title)
            window.title = QString::fromUtf8(*title);
        else if (oldTitle)
            window.title = latin1(*oldTitle);
        windows.append(window);
    }
    return windows;
}

// Uses only the server's stacking, so under a window manager these are frames. get_geometry's x
// and y are relative to the parent, here the root. Width and height each gain twice the border: a
// 100x50 window with border 2 gives a 104x54 rect.
QList<XcbWindow> XcbWindowList::viewableTopLevels(XcbConnection& connection)
{
    QList<XcbWindow> result;
    xcb_connection_t* c = connection.get();
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, connection.root()), nullptr));
    if (!tree)
        return result;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<std::pair<xcb_get_window_attributes_cookie_t, xcb_get_geometry_cookie_t>> cookies;
    for (int i = 0; i < count; ++i)
        cookies.emplace_back(xcb_get_window_attributes(c, children[i]), xcb_get_geometry(c, children[i]));
    for (int i = 0; i < count; ++i) {
        XcbReply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c, cookies[i].first, nullptr));
        XcbReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, cookies[i].second, nullptr));
        if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        XcbWindow window;
        window.id = children[i];
        const int border = g->border_width;
        window.pixels = QRect(g->x, g->y, g->width + 2 * border, g->height + 2 * border);
        window.viewable = true;
        window.depth = g->depth;
        result.append(window);
    }
    return result;
}
