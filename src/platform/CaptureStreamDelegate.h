#pragma once

#include "base/AppError.h"

class CaptureStream;

// Told when a stream ends without being asked to: its window or display went away, or the
// X server or sound server stopped answering. Called on the stream's delivery thread.
class CaptureStreamDelegate {
public:
    virtual ~CaptureStreamDelegate() = default;
    virtual void streamDidStop(CaptureStream& stream, const AppError& error) = 0;
};
