/*
 * Runs capture against a second Xvfb server that openbox manages. Openbox puts clients into frames
 * and lists them in the window manager's client list. Each test first waits until openbox manages
 * a probe window. The test then checks the listing order, size, title and layer, captures a
 * half-covered client, and checks that the display filter leaves out a window owned by this
 * process.
 */
#include "X11CaptureFixture.h"

#include "platform/linux/XcbConnection.h"
#include "support/XvfbServer.h"

#include <QCoreApplication>

namespace {

// A second server with openbox managing it: clients are reparented into frames and listed
// by the window manager, as on a real desktop.
class WindowManagerTest : public X11CaptureFixture {
protected:
    // Members are built in declaration order: server, connection, openbox, managed, then
    // managedEngine, which uses managed. DISPLAY points openbox at the second server rather than
    // the fixture's own.
    WindowManagerTest()
        : server(1280, 800)
        , connection(server.display().toLocal8Bit())
        , managed(server.display().toLocal8Bit())
        , managedEngine(managed)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", server.display());
        openbox.setProcessEnvironment(environment);
        openbox.start("openbox", { "--sm-disable" });
    }
    // Waits up to 5000 ms for openbox to exit; the server member is destroyed only after this body
    // runs.
    ~WindowManagerTest() override
    {
        openbox.terminate();
        openbox.waitForFinished(5000);
    }

    // Openbox names itself on the root before it manages windows, and drops map requests
    // that come in between: a probe window is mapped until the window manager lists it.
    bool windowManagerRuns()
    {
        xcb_connection_t* c = connection.get();
        const xcb_window_t probe = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, connection.root(), 0, 0, 50, 50, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, connection.screen()->root_visual, 0, nullptr);
        const xcb_atom_t clients = connection.atom("_NET_CLIENT_LIST");
        bool managed = false;
        // Tries up to 40 times with 250 ms of waiting each, about 10 s in all. Unmapping and
        // mapping again re-sends a map request that openbox may have dropped before it was ready.
        for (int attempt = 0; attempt < 40 && !managed; ++attempt) {
            xcb_unmap_window(c, probe);
            xcb_map_window(c, probe);
            connection.sync();
            managed = waitFor(
                [&] {
                    const std::vector<quint32> ids = connection.cardinals(connection.root(), clients, XCB_ATOM_WINDOW);
                    return std::find(ids.begin(), ids.end(), probe) != ids.end();
                },
                250);
        }
        // Destroys the probe so it does not show up in the lists the test reads later.
        xcb_destroy_window(c, probe);
        connection.sync();
        return managed;
    }

    // Returns a pointer into content.windows, so it stays valid only while content is unchanged.
    // The test compares these pointers to learn each window's position in the list.
    const WindowRecord* find(const ShareableContent& content, quint32 id)
    {
        for (const WindowRecord& w : content.windows) {
            if (w.windowID == id)
                return &w;
        }
        return nullptr;
    }

    // A window of this process on the managed server, filled with one colour by the server.
    xcb_window_t ourWindow(QRect rect, uint32_t colour)
    {
        xcb_connection_t* c = connection.get();
        const xcb_window_t window = xcb_generate_id(c);
        const uint32_t values[] = { colour };
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, connection.root(), int16_t(rect.x()), int16_t(rect.y()),
            uint16_t(rect.width()), uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            connection.screen()->root_visual, XCB_CW_BACK_PIXEL, values);
        // Marks the window with this process's pid and a WM_CLASS. WM_CLASS is two NUL-separated
        // strings, and sizeof counts the final NUL, so both strings are terminated.
        const uint32_t pid = uint32_t(QCoreApplication::applicationPid());
        xcb_change_property(
            c, XCB_PROP_MODE_REPLACE, window, connection.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        const char wmClass[] = "brimlow\0Brimlow";
        xcb_change_property(
            c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof(wmClass), wmClass);
        xcb_map_window(c, window);
        connection.sync();
        return window;
    }

    XvfbServer server;
    XcbConnection connection;
    QProcess openbox;
    XcbScreenCaptureBackend managed;
    CaptureEngine managedEngine;
};

} // namespace

TEST_F(WindowManagerTest, ManagedClientsAreListedCapturedAndOursLeftOut)
{
    ASSERT_TRUE(server.isRunning());
    ASSERT_TRUE(windowManagerRuns());
    PatternWindow back({ 100, 100, 400, 300 }, 12, "Managed back", false, server.display());
    PatternWindow front({ 300, 200, 300, 200 }, 13, "Managed front", false, server.display());
    ASSERT_TRUE(back.isShown() && front.isShown());

    ShareableContent content;
    ASSERT_TRUE(waitFor([&] {
        content = run(managedEngine.shareableContent());
        const WindowRecord* b = find(content, back.window());
        const WindowRecord* f = find(content, front.window());
        // Both windows point into the same array, so b < f means back comes earlier in the list
        // than front.
        return b && f && b < f;
    })) << "both clients are listed, the later one in front";
    const WindowRecord* b = find(content, back.window());
    EXPECT_EQ(b->frame.size(), QSizeF(400, 300));
    EXPECT_EQ(b->title, "Managed back");
    EXPECT_EQ(b->windowLayer, 0);

    // The client sits inside openbox's frame and is half covered: Composite still has it all.
    const QImage window = run(managedEngine.screenshot(ContentFilter::forWindow(*b), 400, 300, false));
    EXPECT_EQ(back.mismatches(window, back.rect().topLeft()), 0);

    // Our window goes on top, frame and all; the display capture shows what lies beneath.
    const QRect placed = b->frame.toRect();
    // Counts pixels inside back's frame that differ from pattern 12, using offsets from the
    // frame's top left as pattern coordinates.
    const auto patternMismatches = [&](const QImage& image) {
        int wrong = 0;
        for (int y = 0; y < placed.height(); ++y)
            for (int x = 0; x < placed.width(); ++x)
                wrong += image.pixel(placed.x() + x, placed.y() + y) != patternPixel(x, y, 12);
        return wrong;
    };
    const auto magenta = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixel(x, y) == 0xffff00ffu;
        return count;
    };
    // Front is closed so that only our window lies over back.
    front.close();
    ourWindow(QRect(150, 150, 200, 150), 0xff00ff);
    const auto grab = [&](bool leaveOurselvesOut) {
        const ShareableContent now = run(managedEngine.shareableContent());
        // displayFilter is given the content so it can leave out this process's windows.
        // forDisplay with an empty list leaves nothing out.
        const ContentFilter filter = leaveOurselvesOut ? managedEngine.displayFilter(now.displays.first(), now)
                                                       : ContentFilter::forDisplay(now.displays.first(), {});
        return run(managedEngine.screenshot(filter, 1280, 800, false));
    };
    // Only once all 200 × 150 magenta pixels show unfiltered does the filtered grab mean anything.
    // That grab must then show no magenta and back's pattern whole where our window covered it.
    ASSERT_TRUE(waitFor([&] { return magenta(grab(false)) == 200 * 150; })) << "our window is on screen";
    const QImage image = grab(true);
    EXPECT_EQ(magenta(image), 0);
    EXPECT_EQ(patternMismatches(image), 0);
}
