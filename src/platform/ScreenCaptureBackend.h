#pragma once

#include "platform/ContentFilter.h"
#include "platform/ShareableContent.h"
#include "platform/StreamConfiguration.h"

#include <QImage>

// The screen-capture service of the desktop: what can be captured, and one-shot images.
// The blocking calls run off the main thread; callers wrap them in tasks.
class ScreenCaptureBackend {
public:
    virtual ~ScreenCaptureBackend() = default;

    // Displays, windows (desktop and off-screen ones included) and applications.
    // Throws AppError when the desktop cannot be asked.
    virtual ShareableContent shareableContent() = 0;
    // One image of the filter's content at the configuration's pixel size. Throws AppError.
    virtual QImage captureImage(const ContentFilter& filter, const StreamConfiguration& configuration) = 0;
    // Whether capturing is allowed now; never prompts.
    virtual bool preflightAccess() = 0;
    // Asks for access where the desktop has such a question; true when granted.
    virtual bool requestAccess() = 0;

    static ScreenCaptureBackend& system();
};
