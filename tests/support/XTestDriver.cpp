/*
 * Drives an X server through a connection of its own, using XTest for pointer and key input and
 * core requests for windows, properties and pixels. Every input or window request ends with
 * sync(), a round trip, so each call returns only after the server has carried it out. Replies
 * from xcb are heap blocks, and Reply frees them with std::free. Methods other than isConnected
 * use m_screen, so a test should check isConnected first.
 */
#include "support/XTestDriver.h"

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace {

struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, Free>;

} // namespace

XTestDriver::XTestDriver()
{
    int screen = 0;
    // A null display name uses DISPLAY. screen receives the default screen number.
    m_connection = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(m_connection))
        return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // Walks the setup's roots to that screen number. m_screen stays null if the list is shorter.
    for (int i = 0; it.rem && i < screen; ++i)
        xcb_screen_next(&it);
    m_screen = it.rem ? it.data : nullptr;
}

XTestDriver::~XTestDriver()
{
    xcb_disconnect(m_connection);
}

bool XTestDriver::isConnected() const
{
    return m_screen && !xcb_connection_has_error(m_connection);
}

void XTestDriver::sync() const
{
    // The reply is discarded. Waiting for it is what guarantees that earlier requests are done.
    Reply<xcb_get_input_focus_reply_t>(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

xcb_atom_t XTestDriver::atom(const char* name) const
{
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    // only_if_exists is 0, so the server creates the atom if needed. XCB_ATOM_NONE comes back only
    // when the reply fails.
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void XTestDriver::move(QPoint root)
{
    // A motion event with detail 0 is absolute, in coordinates of the given root window.
    xcb_test_fake_input(
        m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_screen->root, int16_t(root.x()), int16_t(root.y()), 0);
    sync();
}

void XTestDriver::press(int button)
{
    xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, uint8_t(button), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

void XTestDriver::release(int button)
{
    xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, uint8_t(button), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

void XTestDriver::tapKey(uint32_t keysym)
{
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection);
    // Only the first keycode bound to the keysym is used. Without one, nothing is sent.
    std::unique_ptr<xcb_keycode_t, Free> codes(xcb_key_symbols_get_keycode(symbols, keysym));
    xcb_key_symbols_free(symbols);
    if (!codes)
        return;
    xcb_test_fake_input(m_connection, XCB_KEY_PRESS, codes.get()[0], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, codes.get()[0], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

xcb_window_t XTestDriver::openWindow(
    QRect root, QColor colour, uint32_t pid, const QByteArray& className, bool fullScreen)
{
    const xcb_window_t window = xcb_generate_id(m_connection);
    // The background pixel is the colour's low 24 bits, red, green and blue.
    const uint32_t values[] = { uint32_t(colour.rgb() & 0xffffff) };
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_screen->root, int16_t(root.x()), int16_t(root.y()),
        uint16_t(root.width()), uint16_t(root.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual,
        XCB_CW_BACK_PIXEL, values);
    xcb_change_property(
        m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    // WM_CLASS holds the instance name, then the class, each NUL-terminated: "Viewer" becomes
    // "viewer\0Viewer\0".
    const QByteArray wmClass = className.toLower() + '\0' + className + '\0';
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
        uint32_t(wmClass.size()), wmClass.constData());
    // The state is set before mapping, so the window manager sees the full-screen request when it
    // takes the window.
    if (fullScreen) {
        const xcb_atom_t state = atom("_NET_WM_STATE_FULLSCREEN");
        xcb_change_property(
            m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &state);
    }
    xcb_map_window(m_connection, window);
    sync();
    return window;
}

bool XTestDriver::windowManagerRuns(int timeoutMs)
{
    const xcb_window_t probe = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, probe, m_screen->root, 0, 0, 50, 50, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, 0, nullptr);
    const xcb_atom_t clients = atom("_NET_CLIENT_LIST");
    bool managed = false;
    // The probe is unmapped and mapped again every 50 ms, so a manager that starts late still gets
    // a map request. It counts as managed once its id appears in the root's _NET_CLIENT_LIST, read
    // up to 1024 entries.
    for (int waited = 0; waited < timeoutMs && !managed; waited += 50) {
        xcb_unmap_window(m_connection, probe);
        xcb_map_window(m_connection, probe);
        sync();
        usleep(50 * 1000);
        Reply<xcb_get_property_reply_t> list(xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 0, m_screen->root, clients, XCB_ATOM_WINDOW, 0, 1024), nullptr));
        if (list && list->format == 32) {
            const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
            // The value length is in bytes, with 4 per window id: 12 bytes means 3 ids.
            for (int i = 0; i < xcb_get_property_value_length(list.get()) / 4; ++i)
                managed = managed || ids[i] == probe;
        }
    }
    // The probe is destroyed whether or not it was found.
    xcb_destroy_window(m_connection, probe);
    sync();
    return managed;
}

void XTestDriver::closeWindow(xcb_window_t window)
{
    xcb_destroy_window(m_connection, window);
    sync();
}

void XTestDriver::requestClose(xcb_window_t window)
{
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // An empty event mask delivers the message to the client that created the window.
    xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    sync();
}

// Counts only direct children of the root that are viewable, override-redirect, and carry a
// one-value _NET_WM_PID equal to pid.
int XTestDriver::mappedOverlays(uint32_t pid) const
{
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_screen->root), nullptr));
    if (!tree)
        return 0;
    const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    int count = 0;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !attributes->override_redirect)
            continue;
        Reply<xcb_get_property_reply_t> owner(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (owner && xcb_get_property_value_length(owner.get()) == 4
            && *static_cast<const uint32_t*>(xcb_get_property_value(owner.get())) == pid)
            ++count;
    }
    return count;
}

QImage XTestDriver::grab(QRect root) const
{
    Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_screen->root, int16_t(root.x()), int16_t(root.y()),
            uint16_t(root.width()), uint16_t(root.height()), ~0u),
        nullptr));
    if (!reply)
        return {};
    // The rows are read as 4 bytes per pixel. The copy is needed because the reply's buffer is
    // freed when the method returns.
    const QImage view(
        xcb_get_image_data(reply.get()), root.width(), root.height(), root.width() * 4, QImage::Format_RGB32);
    return view.copy();
}
