#pragma once

#include "platform/linux/XcbConnection.h"

#include <QList>
#include <QRect>
#include <QSet>
#include <QString>

#include <optional>

// One window as X11 describes it, in root pixels.
struct XcbWindow {
    xcb_window_t id = XCB_NONE;
    QRect pixels;
    // Mapped, not minimised (_NET_WM_STATE_HIDDEN) and on the current workspace: where
    // the user can see it, unless other windows cover it.
    bool viewable = false;
    int layer = 0;
    std::optional<qint32> processID; // _NET_WM_PID
    QString className; // WM_CLASS, second string
    std::optional<QString> title; // _NET_WM_NAME, else WM_NAME
    uint8_t depth = 0;
};

// The windows worth listing, back to front: with a window manager its client list in
// stacking order (the root's children are then its frames), without one the mapped
// top-level children of the root.
namespace XcbWindowList {

QList<XcbWindow> list(XcbConnection& connection);
// The child of the root that holds `window` (its frame under a window manager); XCB_NONE
// when the window is gone.
xcb_window_t topLevelOf(XcbConnection& connection, xcb_window_t window);
xcb_window_t topLevelOf(xcb_connection_t* c, xcb_window_t window);
// The children of the root that belong to `processes`: those holding a client window of
// theirs (a window manager's frame) and those carrying their process id themselves
// (override-redirect windows: menus, tooltips).
QSet<xcb_window_t> topLevelsOf(XcbConnection& connection, const QSet<qint32>& processes);
bool hasWindowManager(XcbConnection& connection);
// The children of the root that show pixels (mapped, input-output), back to front, as the
// server stacks them: `pixels` includes the border, and `depth` is set; nothing else is read.
QList<XcbWindow> viewableTopLevels(XcbConnection& connection);

} // namespace XcbWindowList
