#pragma once

#include "platform/ScreenInfo.h"

#include <QCoro/QCoroTask>
#include <QImage>

// What the command hub needs of still capture: the capture-access questions, how many
// screens there are, and the three capture operations it awaits. The real source is the
// still-capture service; tests script their own.
class StillCaptureSource {
public:
    virtual ~StillCaptureSource() = default;

    // Whether capturing is allowed now; never prompts.
    virtual bool preflightAccess() = 0;
    // Asks for access where the desktop has such a question; true when granted.
    virtual bool requestAccess() = 0;
    // Opens the desktop's settings where capture access is granted, where it has such a place.
    virtual void openAccessSettings() = 0;
    virtual int screenCount() = 0;

    // Each yields one image in pixels or throws (CaptureError, the platform's errors, or
    // CancellationError for a selection the user cancelled).
    virtual QCoro::Task<QImage> captureFullScreen(bool allDisplays) = 0;
    virtual QCoro::Task<QImage> captureFullScreen(ScreenInfo screen) = 0;
    virtual QCoro::Task<QImage> captureInteractive() = 0;
};
