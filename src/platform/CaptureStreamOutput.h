#pragma once

#include "platform/SampleBuffer.h"

class CaptureStream;

// Receives the samples of a capture stream, on the stream's own delivery thread. Work done
// here holds up the next sample, so receivers only read a time and hand the sample on.
class CaptureStreamOutput {
public:
    enum class Type { screen, audio, microphone };

    virtual ~CaptureStreamOutput() = default;
    virtual void stream(CaptureStream& stream, const SampleBuffer& sample, Type type) = 0;
};
