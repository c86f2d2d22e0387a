#pragma once

#include "platform/CaptureStreamOutput.h"

// A running capture of one content filter: screen frames at the configured size and rate
// and, when the configuration asks for it, the content's audio, both on one monotonic clock.
// Starting and stopping block, so callers run them off the GUI thread.
class CaptureStream {
public:
    virtual ~CaptureStream() = default;

    // Adds a receiver for one type of sample; the receiver must outlive the stream.
    // Throws AppError when that type cannot be delivered or already has a receiver.
    virtual void addStreamOutput(CaptureStreamOutput* output, CaptureStreamOutput::Type type) = 0;
    // Returns once samples flow. Throws AppError (the display or window is gone, no X server...).
    virtual void startCapture() = 0;
    // Returns once no more samples will be delivered. Throws AppError when not running.
    virtual void stopCapture() = 0;
};
