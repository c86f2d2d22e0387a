#pragma once

#include "platform/ContentFilter.h"
#include "platform/StreamConfiguration.h"
#include "platform/linux/FrameGrabber.h"

#include <QRect>

#include <xcb/shm.h>
#include <xcb/xcb.h>

// Grabs a display region or one window's area of the root window through MIT-SHM, with the
// pointer drawn in when asked. It has its own X connection, used only by the grab thread.
class XcbShmFrameGrabber : public FrameGrabber {
public:
    // Throws AppError when the X server cannot be reached.
    XcbShmFrameGrabber(const ContentFilter& filter, const StreamConfiguration& configuration);
    ~XcbShmFrameGrabber() override;

    void grab(QImage& target) override;

private:
    QRect region();
    void drawCursor(QImage& image, const QRect& region);

    ContentFilter m_filter;
    StreamConfiguration m_configuration;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    QSize m_rootSize;
    bool m_hasXfixes = false;
    xcb_shm_seg_t m_segment = 0;
    int m_shmId = -1;
    uchar* m_shmData = nullptr;
};
