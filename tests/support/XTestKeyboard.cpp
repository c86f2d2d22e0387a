/*
 * Sends XTest key taps over a connection of its own to the first screen. It can also tell whether
 * a tap reaches an ordinary focused window or is taken first by a grab. tap presses the modifiers,
 * taps the key, releases the modifiers and ends with a round trip. tapIsTakenByAGrab focuses a
 * small override-redirect probe window, drains pending events, taps, and reports a grab when no
 * KeyPress for that keycode came back.
 */
#include "XTestKeyboard.h"

#include <cstdlib>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

XTestKeyboard::XTestKeyboard()
    : m_connection(xcb_connect(nullptr, nullptr))
{
    if (xcb_connection_has_error(m_connection))
        return;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
}

XTestKeyboard::~XTestKeyboard()
{
    xcb_disconnect(m_connection);
}

bool XTestKeyboard::isConnected() const
{
    return !xcb_connection_has_error(m_connection);
}

quint8 XTestKeyboard::keycode(quint32 keysym) const
{
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    // 0 when no keycode produces the keysym.
    const quint8 code = codes ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return code;
}

void XTestKeyboard::sync()
{
    // A round trip: everything sent before it has been processed by the server.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void XTestKeyboard::tap(quint32 keysym, std::initializer_list<quint32> modifiers)
{
    for (quint32 modifier : modifiers)
        xcb_test_fake_input(m_connection, XCB_KEY_PRESS, keycode(modifier), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    const quint8 key = keycode(keysym);
    xcb_test_fake_input(m_connection, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    for (quint32 modifier : modifiers)
        xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, keycode(modifier), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

bool XTestKeyboard::ensureProbeWindow()
{
    if (m_probeWindow)
        return true;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_probeWindow = xcb_generate_id(m_connection);
    // Values follow the bit order of the mask: override-redirect first, then the event mask.
    // StructureNotify is what brings the MapNotify awaited below.
    const uint32_t values[] = { 1, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY };
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_probeWindow, m_root, 0, 0, 8, 8, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(m_connection, m_probeWindow);
    xcb_flush(m_connection);
    // Blocks until the probe is mapped, masking off the sent-event bit. It returns false only if
    // the connection fails and the wait yields no event.
    while (xcb_generic_event_t* event = xcb_wait_for_event(m_connection)) {
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        std::free(event);
        if (mapped)
            return true;
    }
    return false;
}

bool XTestKeyboard::tapIsTakenByAGrab(quint32 keysym, std::initializer_list<quint32> modifiers)
{
    if (!ensureProbeWindow())
        return false;
    // With the probe focused, a key press no client grabs is delivered to it.
    xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT, m_probeWindow, XCB_CURRENT_TIME);
    // Earlier events are dropped, so only the coming tap can count as reaching the probe.
    while (xcb_generic_event_t* stale = xcb_poll_for_event(m_connection))
        std::free(stale);
    const quint8 key = keycode(keysym);
    tap(keysym, modifiers);
    // The round trip in tap() returns after the server has delivered the press, wherever it went.
    bool reachedUs = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS
            && reinterpret_cast<xcb_key_press_event_t*>(event)->detail == key)
            reachedUs = true;
        std::free(event);
    }
    return !reachedUs;
}
