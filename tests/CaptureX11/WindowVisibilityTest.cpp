/*
 * Checks which windows count as on screen when the window manager's state is only written as EWMH
 * properties by the test. A fake manager claims desktop 1 as current, and one client per case is
 * created with the case's mapping, desktop and states. All clients go into the stacking list. The
 * test then compares each record's isOnScreen flag and its membership in the visible list with
 * what the case expects, while the capturable list keeps every window.
 */
#include "X11CaptureFixture.h"

#include "Capture/WindowInfo.h"
#include "platform/linux/XcbConnection.h"
#include "support/XvfbServer.h"

#include <QCoreApplication>

namespace {

// The EWMH _NET_WM_DESKTOP value for a window shown on all desktops.
constexpr quint32 allDesktops = 0xFFFFFFFFu;

// A server of its own whose root claims a window manager through the EWMH properties
// alone: workspaces, minimised states and the client list are all written by the test.
class WindowVisibilityTest : public X11CaptureFixture {
protected:
    WindowVisibilityTest()
        : server(1280, 800)
        , x(server.display().toLocal8Bit())
        , faked(server.display().toLocal8Bit())
        , fakedEngine(faked)
    {
    }

    xcb_atom_t atom(const char* name) { return x.atom(name); }

    // Writes 32-bit items, with the item count taken from values; it replaces any earlier value.
    void setCardinals(xcb_window_t window, const char* property, xcb_atom_t type, const std::vector<quint32>& values)
    {
        xcb_change_property(
            x.get(), XCB_PROP_MODE_REPLACE, window, atom(property), type, 32, uint32_t(values.size()), values.data());
    }

    // What a window manager announces on the root: itself, and the current workspace.
    void claimWindowManager(quint32 currentDesktop)
    {
        xcb_connection_t* c = x.get();
        const xcb_window_t check = xcb_generate_id(c);
        // The EWMH check is a 1 × 1 input-only window placed off screen. Both the window and the
        // root point at it, which is what announces a window manager.
        xcb_create_window(c, XCB_COPY_FROM_PARENT, check, x.root(), -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
            XCB_COPY_FROM_PARENT, 0, nullptr);
        setCardinals(check, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, { check });
        setCardinals(x.root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, { check });
        setCardinals(x.root(), "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL, { currentDesktop });
    }

    // Does not sync. The caller syncs once after every property has been written.
    xcb_window_t client(QRect rect, bool mapped)
    {
        xcb_connection_t* c = x.get();
        const xcb_window_t window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, x.root(), int16_t(rect.x()), int16_t(rect.y()),
            uint16_t(rect.width()), uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, x.screen()->root_visual,
            0, nullptr);
        setCardinals(window, "_NET_WM_PID", XCB_ATOM_CARDINAL, { quint32(QCoreApplication::applicationPid()) });
        const char wmClass[] = "client\0Client";
        xcb_change_property(
            c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof(wmClass), wmClass);
        if (mapped)
            xcb_map_window(c, window);
        return window;
    }

    XvfbServer server;
    XcbConnection x;
    XcbScreenCaptureBackend faked;
    CaptureEngine fakedEngine;
};

// When desktop is nullopt, no _NET_WM_DESKTOP is written. When states is empty, no _NET_WM_STATE
// is written. Visible is the outcome the case expects.
struct VisibilityCase {
    const char* name;
    bool mapped;
    std::optional<quint32> desktop;
    std::vector<const char*> states;
    bool visible;
};

} // namespace

TEST_F(WindowVisibilityTest, OnlyMappedWindowsOfTheCurrentWorkspaceThatAreNotMinimisedCanBePointedAt)
{
    ASSERT_TRUE(server.isRunning());
    ASSERT_TRUE(x.isConnected());
    const VisibilityCase cases[] = {
        { "on the current workspace", true, 1, {}, true },
        { "on every workspace", true, allDesktops, {}, true },
        { "without a workspace", true, std::nullopt, {}, true },
        { "maximised", true, 1, { "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ" }, true },
        { "on another workspace, still mapped", true, 0, {}, false },
        { "minimised, still mapped", true, 1, { "_NET_WM_STATE_HIDDEN" }, false },
        { "minimised among other states", true, 1, { "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_HIDDEN" }, false },
        { "unmapped", false, 1, {}, false },
    };
    // Desktop 1 is current, so the case on desktop 0 counts as on another workspace.
    claimWindowManager(1);
    std::vector<quint32> clients;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const VisibilityCase& c = cases[i];
        // Each case gets its own place, for example i = 3 at (110, 80), so the windows do not all
        // coincide.
        const xcb_window_t window = client(QRect(20 + 30 * i, 20 + 20 * i, 300, 200), c.mapped);
        if (c.desktop)
            setCardinals(window, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL, { *c.desktop });
        std::vector<quint32> states;
        for (const char* state : c.states)
            states.push_back(atom(state));
        if (!states.empty())
            setCardinals(window, "_NET_WM_STATE", XCB_ATOM_ATOM, states);
        clients.push_back(window);
    }
    // The list is written once, in case order, so clients[i] belongs to cases[i].
    setCardinals(x.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, clients);
    ASSERT_TRUE(x.sync());

    const ShareableContent content = run(fakedEngine.shareableContent());
    QList<quint32> visible;
    for (const WindowInfo& info : WindowInfo::visibleWindows(content, provider.screens(), 0))
        visible.append(info.id);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto record = std::find_if(content.windows.begin(), content.windows.end(),
            [&](const WindowRecord& w) { return w.windowID == clients[i]; });
        ASSERT_NE(record, content.windows.end()) << "every window stays in the content";
        EXPECT_EQ(record->isOnScreen, cases[i].visible);
        EXPECT_EQ(visible.contains(clients[i]), cases[i].visible);
    }
    // All 8 windows must still be capturable, including the hidden ones.
    EXPECT_EQ(WindowInfo::capturableWindows(content, provider.screens(), 0).size(), qsizetype(std::size(cases)))
        << "what needs every window still has them";
}
