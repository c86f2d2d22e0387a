#pragma once

#include "base/AppError.h"

class CaptureStream;

// Told when a stream ends without being asked to (its window or display went away, the X
// server stopped answering), or goes on without its sound. streamDidStop is called on the
// stream's delivery thread.
class CaptureStreamDelegate {
public:
    virtual ~CaptureStreamDelegate() = default;
    virtual void streamDidStop(CaptureStream& stream, const AppError& error) = 0;
    // The stream's audio stopped (the sound server went away) while its pictures go on. Called
    // on the sound connection's thread; receivers only hand the news on.
    virtual void streamDidLoseAudio(CaptureStream& /*stream*/, const AppError& /*error*/) { }
};
