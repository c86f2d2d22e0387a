#pragma once

#include <QImage>

// Takes the pixels a capture stream shows, one frame at a time, on the stream's grab thread.
// The stream's loop depends only on this, so the grabber can change without touching it.
class FrameGrabber {
public:
    virtual ~FrameGrabber() = default;
    // Draws the current content, scaled to fit, into `target` (32-bit BGRA at the stream's
    // size). Throws AppError when the content is gone for good (window closed, X server lost).
    virtual void grab(QImage& target) = 0;
    // A buffer for the stream's pool, of the stream's size, that grab() fills fastest (its
    // pixels need not be initialised). Null when none can be had.
    virtual QImage makeBuffer(const QSize& size) = 0;
};
