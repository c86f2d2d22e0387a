// A client of its own for capture tests: one top-level window at a given place, painted
// with the test pattern and repainted on every Expose, with _NET_WM_PID, WM_CLASS and a
// title. Prints the window id once the first paint reached the server; exits when its
// connection closes or on SIGTERM.
//
//   pattern_window X Y WIDTH HEIGHT SEED TITLE [override] [late=MS]
//
// late=MS paints only MS milliseconds after an Expose, as a busy client does: until then
// the window shows its background (BACKGROUND_PIXEL), which the pattern never matches.
#include "Pattern.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

void paint(xcb_connection_t* c, xcb_window_t window, xcb_gcontext_t gc, int width, int height, int seed)
{
    // Row bands keep each request under the server's maximum request size.
    const int band = 64;
    std::vector<uint32_t> pixels(size_t(width) * band);
    for (int top = 0; top < height; top += band) {
        const int rows = std::min(band, height - top);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < width; ++x)
                pixels[size_t(y) * width + x] = patternPixel(x, top + y, seed);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, uint16_t(width), uint16_t(rows), 0, int16_t(top), 0, 24,
            uint32_t(size_t(width) * rows * 4), reinterpret_cast<const uint8_t*>(pixels.data()));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 7)
        return 2;
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]), width = std::atoi(argv[3]), height = std::atoi(argv[4]),
              seed = std::atoi(argv[5]);
    const std::string title = argv[6];
    bool overrideRedirect = false;
    int lateMs = 0;
    for (int i = 7; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "override")
            overrideRedirect = true;
        else if (option.rfind("late=", 0) == 0)
            lateMs = std::atoi(option.c_str() + 5);
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = { lateMs > 0 ? uint32_t(backgroundPixel) : screen->black_pixel,
        uint32_t(overrideRedirect), XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY };
    xcb_create_window(c, 24, window, screen->root, int16_t(x), int16_t(y), uint16_t(width), uint16_t(height), 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
        XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    const uint32_t pid = uint32_t(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    const char wmClass[] = "pattern_window\0PatternWindow";
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof(wmClass), wmClass);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), 8,
        uint32_t(title.size()), title.data());
    // Ask the window manager (if any) to keep the place given.
    const uint32_t hints[18] = { 1 | 2 | 4 | 8, uint32_t(x), uint32_t(y), uint32_t(width), uint32_t(height) };
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, window, 0, nullptr);
    xcb_map_window(c, window);
    xcb_flush(c);

    using Clock = std::chrono::steady_clock;
    // When the pending paint is due: set by the first Expose after a paint, so a stream of
    // exposures does not put it off for ever.
    bool pending = false;
    Clock::time_point due;
    bool announced = false;
    while (!xcb_connection_has_error(c)) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7f) == XCB_EXPOSE && !pending) {
                pending = true;
                due = Clock::now() + std::chrono::milliseconds(lateMs);
            }
            free(event);
        }
        if (pending && Clock::now() >= due) {
            pending = false;
            paint(c, window, gc, width, height, seed);
            free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            if (!announced) {
                std::printf("%u\n", window);
                std::fflush(stdout);
                announced = true;
            }
            continue;
        }
        const int timeout
            = pending ? int(std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count()) : -1;
        pollfd p { xcb_get_file_descriptor(c), POLLIN, 0 };
        poll(&p, 1, timeout);
    }
    return 0;
}
