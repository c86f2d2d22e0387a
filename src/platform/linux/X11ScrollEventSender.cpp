/*
 * Drives another application's scrolling on X11 through a shared connection of its own.
 * pointerPosition saves where the pointer is, scrollDown moves the pointer to a target with an
 * XTest motion and presses wheel button 5 once per notch, and restorePointer puts the pointer
 * back. activateWindow asks the window manager through _NET_ACTIVE_WINDOW when the manager lists
 * support for it, and otherwise raises and focuses the window itself. Whether XTest exists is
 * asked once and cached in m_xtest, and restorePointer, scrollDown and activateWindow end with a
 * round trip, so the server has handled their requests before they return.
 */
#include "platform/linux/X11ScrollEventSender.h"

#include "base/SystemLog.h"
#include "platform/DesktopGeometry.h"
#include "platform/linux/XcbConnection.h"
#include "platform/linux/XcbWindowList.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// In the X core protocol button 5 is the downward wheel; one press and one release make one notch.
constexpr uint8_t wheelDownButton = 5;

} // namespace

X11ScrollEventSender::X11ScrollEventSender(std::shared_ptr<XcbConnection> connection)
    : m_connection(std::move(connection))
{
}

X11ScrollEventSender::~X11ScrollEventSender() = default;

QPoint X11ScrollEventSender::rootPixel(QPointF global)
{
    const QPointF qt = DesktopGeometry::toScreenCoordinates(QRectF(global, QSizeF())).topLeft();
    const QScreen* screen = QGuiApplication::screenAt(QPoint(int(std::floor(qt.x())), int(std::floor(qt.y()))));
    // With no screen under the point, the Qt coordinates are only rounded, without scaling.
    if (!screen)
        return QPoint(int(std::lround(qt.x())), int(std::lround(qt.y())));
    // Qt keeps each screen's top-left corner where the server has it and scales around it.
    const QPointF origin = screen->geometry().topLeft();
    // Example: a screen whose top-left is (1920, 0) with ratio 2 maps the Qt point (2020, 100) to
    // (1920 + 100×2, 0 + 100×2) = (2120, 200).
    const QPointF native = origin + (qt - origin) * screen->devicePixelRatio();
    return QPoint(int(std::lround(native.x())), int(std::lround(native.y())));
}

bool X11ScrollEventSender::hasXTest()
{
    // -1 means not yet asked; if the connection is down at that moment, 0 is cached and the server
    // is never asked again.
    if (m_xtest < 0) {
        m_xtest = 0;
        if (m_connection->isConnected()) {
            xcb_connection_t* c = m_connection->get();
            const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_test_id);
            m_xtest = extension && extension->present ? 1 : 0;
        }
    }
    // A cached 1 still needs a live connection, so a server that has gone away reports no XTest.
    return m_xtest == 1 && m_connection->isConnected();
}

ScrollEventSender::PointerPosition X11ScrollEventSender::pointerPosition()
{
    if (!m_connection->isConnected())
        return {};
    xcb_connection_t* c = m_connection->get();
    XcbReply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, m_connection->root()), nullptr));
    if (!reply)
        return {};
    // Root coordinates, as warp and restorePointer expect; a default, invalid position when the
    // server does not answer.
    return { QPoint(reply->root_x, reply->root_y), true };
}

void X11ScrollEventSender::warp(QPoint root)
{
    xcb_connection_t* c = m_connection->get();
    // A motion through XTest, not a warp: toolkits then see an ordinary enter and motion and
    // route the wheel to the widget under the pointer.
    xcb_test_fake_input(
        c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_connection->root(), int16_t(root.x()), int16_t(root.y()), 0);
}

void X11ScrollEventSender::restorePointer(const PointerPosition& position)
{
    if (!position.valid || !m_connection->isConnected())
        return;
    // Without XTest a plain warp is used; the sync waits until the server has moved the pointer.
    if (hasXTest())
        warp(position.native);
    else
        xcb_warp_pointer(m_connection->get(), XCB_NONE, m_connection->root(), 0, 0, 0, 0, int16_t(position.native.x()),
            int16_t(position.native.y()));
    m_connection->sync();
}

bool X11ScrollEventSender::scrollDown(QPointF global, int notches)
{
    if (!hasXTest())
        return false;
    xcb_connection_t* c = m_connection->get();
    // The motion comes first so the wheel events go to the window under the target; a count of
    // zero or less sends only the motion.
    warp(rootPixel(global));
    for (int i = 0; i < notches; ++i) {
        xcb_test_fake_input(c, XCB_BUTTON_PRESS, wheelDownButton, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_BUTTON_RELEASE, wheelDownButton, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    // The result says whether the server answered the round trip, not whether anything scrolled.
    return m_connection->sync();
}

bool X11ScrollEventSender::windowManagerSupportsActivation()
{
    // A window manager that left its properties behind when it quit no longer answers.
    if (!XcbWindowList::hasWindowManager(*m_connection))
        return false;
    const xcb_atom_t supported = m_connection->atom("_NET_SUPPORTED");
    const xcb_atom_t active = m_connection->atom("_NET_ACTIVE_WINDOW");
    // _NET_SUPPORTED on the root lists the atoms the window manager implements.
    const std::vector<quint32> atoms = m_connection->cardinals(m_connection->root(), supported, XCB_ATOM_ATOM);
    return std::find(atoms.begin(), atoms.end(), active) != atoms.end();
}

void X11ScrollEventSender::activateWindow(quint32 windowID)
{
    if (!m_connection->isConnected() || windowID == 0)
        return;
    xcb_connection_t* c = m_connection->get();
    if (windowManagerSupportsActivation()) {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof(event));
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = windowID;
        event.type = m_connection->atom("_NET_ACTIVE_WINDOW");
        // Source 2: a pager, that is the user's own choice; window managers honour it
        // without their focus-stealing prevention.
        event.data.data32[0] = 2;
        // Element 1 is the timestamp and element 2 the requester's currently active window, here
        // none.
        event.data.data32[1] = XCB_CURRENT_TIME;
        event.data.data32[2] = XCB_NONE;
        // Sent to the root with the substructure masks, which is where the window manager listens
        // for such requests.
        xcb_send_event(c, 0, m_connection->root(),
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&event));
    } else {
        const uint32_t above[] = { XCB_STACK_MODE_ABOVE };
        xcb_configure_window(c, windowID, XCB_CONFIG_WINDOW_STACK_MODE, above);
        // Focus falls back to the pointer's root if the window goes away.
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, windowID, XCB_CURRENT_TIME);
        SystemLog::line(QStringLiteral("No window manager answers window activation: raised the window itself"));
    }
    m_connection->sync();
}

ScrollEventSender& ScrollEventSender::system()
{
    // One sender for the whole process, with a connection of its own opened on $DISPLAY.
    static X11ScrollEventSender sender(std::make_shared<XcbConnection>());
    return sender;
}
