#pragma once

#include "platform/linux/XcbShmGrabber.h"

#include <QImage>
#include <QRect>

#include <functional>
#include <memory>

// Takes windows out of a screen grab after the fact. X11 has no grab that skips windows,
// and hiding them would flicker and upset the window manager, so the area they cover is
// painted again from what lies beneath: every other top-level window is redirected with
// Composite (automatic mode: the screen does not change), allowed to repaint what the
// erased windows hid, and drawn back to front from its own pixmap over the root
// background (_XROOTPMAP_ID when a wallpaper tool set one, else black).
class XcbWindowEraser {
public:
    // A redirected window is read once its client has drawn into its new pixmap and then
    // drawn nothing for a moment; one that has not drawn at all by the limit is left as the
    // screen showed it.
    static constexpr int quietMs = 40;
    static constexpr int paintLimitMs = 1000;

    XcbWindowEraser(std::shared_ptr<XcbConnection> connection, XcbShmGrabber& grabber);
    ~XcbWindowEraser();
    XcbWindowEraser(const XcbWindowEraser&) = delete;
    XcbWindowEraser& operator=(const XcbWindowEraser&) = delete;

    // For an eraser that works on every frame of a stream: the other windows stay redirected
    // from its first erase until it goes, instead of being redirected, and waited for, each
    // time.
    void keepRedirected() { m_keepRedirected = true; }

    // Whether a top-level window (a child of the root) belongs to the windows to erase.
    using Predicate = std::function<bool(xcb_window_t topLevel)>;

    // The root area of the erased windows inside `area`; empty when none is mapped there.
    QRegion coveredArea(const QRect& area, const Predicate& erase) const;
    // `image` shows root area `area` at its own pixel size (no scaling yet).
    void erase(QImage& image, const QRect& area, const Predicate& erase);

private:
    struct TopLevel {
        xcb_window_t id;
        QRect bounds; // with border, root pixels
        uint8_t depth;
        bool erased;
    };
    QList<TopLevel> topLevels(const Predicate& erase) const;
    QImage background(const QRect& area);

    std::shared_ptr<XcbConnection> m_connection;
    XcbShmGrabber& m_grabber;
    bool m_keepRedirected = false;
    bool m_redirectSettled = false; // kept redirected: tried once, held when m_holding
    bool m_holding = false;
};
