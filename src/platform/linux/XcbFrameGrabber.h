#pragma once

#include "platform/ContentFilter.h"
#include "platform/StreamConfiguration.h"
#include "platform/linux/FrameGrabber.h"
#include "platform/linux/XcbConnection.h"
#include "platform/linux/XcbMonitors.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSet>

#include <memory>
#include <optional>

class XcbCursorOverlay;
class XcbShmGrabber;
class XcbWindowEraser;

// A capture stream's frames, on a connection of its own used only by the grab thread: a
// display (or a rectangle of it) read from the root window, or one window read from its
// Composite pixmap, so parts that others cover still show, and followed as it moves and
// resizes. The pointer is painted on when asked. Frames of another size are scaled to fit,
// centred on black. The window stays redirected while the grabber lives: redirecting it
// anew for each frame would mean waiting for its client to repaint every time. A display's
// frames leave out the windows of the applications the filter excludes, as still captures
// do: where they lie, each frame is painted again from what is beneath them.
class XcbFrameGrabber : public FrameGrabber {
public:
    // An empty name connects to $DISPLAY. Throws AppError when the X server, the display or
    // the window cannot be reached.
    XcbFrameGrabber(
        const ContentFilter& filter, const StreamConfiguration& configuration, const QByteArray& displayName = {});
    ~XcbFrameGrabber() override;
    XcbFrameGrabber(const XcbFrameGrabber&) = delete;
    XcbFrameGrabber& operator=(const XcbFrameGrabber&) = delete;

    void grab(QImage& target) override;
    // Shared memory the server writes into directly when the content has the stream's size.
    QImage makeBuffer(const QSize& size) override;

    // The root pixels of `monitor` that a display record shows, or the part of them that
    // `sourceRect` (points from the display's top-left, y down) picks. The record's frame is
    // in the capture layer's points, so its size against the monitor's pixels is the scale.
    static QRect displayArea(
        const XcbMonitor& monitor, const DisplayRecord& display, const std::optional<QRectF>& sourceRect);

private:
    void grabWindow(QImage& target);
    // Paints the excluded applications' windows out of `image`, which shows root area `onRoot`.
    void eraseExcluded(QImage& image, const QRect& onRoot);
    // The top-level windows (frames under a window manager) of the excluded applications.
    QSet<xcb_window_t> excludedTopLevels();
    // `area` of `drawable`, which shows `onRoot` of the root window, into `target`.
    void draw(QImage& target, xcb_drawable_t drawable, QRect area, QRect onRoot);

    StreamConfiguration m_configuration;
    std::shared_ptr<XcbConnection> m_connection;
    std::unique_ptr<XcbShmGrabber> m_grabber;
    std::unique_ptr<XcbCursorOverlay> m_cursor;
    xcb_window_t m_window = XCB_NONE; // a window filter's window
    bool m_redirectedHere = false;
    QRect m_displayArea; // a display filter's root pixels
    QSize m_contentSize; // of the latest frame's content, before scaling
    QImage m_scratch; // content of another size than the stream's, before scaling
    QSet<qint32> m_excludedProcesses;
    std::unique_ptr<XcbWindowEraser> m_eraser;
    QSet<xcb_window_t> m_excludedTops;
    qint64 m_excludedTopsAtNs = 0; // when m_excludedTops was last read; 0: never
};
