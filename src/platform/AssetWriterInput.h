#pragma once

#include "platform/SampleBuffer.h"

// One track of an asset writer. Appends are made from one thread at a time; readiness may
// be asked from any thread.
class AssetWriterInput {
public:
    enum class MediaType { video, audio };

    // H.264 video at a pixel size.
    struct VideoSettings {
        int width = 0;
        int height = 0;
    };
    // AAC audio.
    struct AudioSettings {
        int channelCount = 2;
        int sampleRate = 48000;
        int bitRate = 128000;
    };

    virtual ~AssetWriterInput() = default;

    virtual MediaType mediaType() const = 0;
    // A real-time input never blocks its caller: when the encoder falls behind it reports
    // not ready, and the caller skips the sample.
    virtual void setExpectsMediaDataInRealTime(bool realTime) = 0;
    virtual bool expectsMediaDataInRealTime() const = 0;
    virtual bool isReadyForMoreMediaData() const = 0;
    // Video: a screen sample with a 32-bit BGRA image; audio: an audio sample. Times are on
    // the writer's timeline (the session starts at its source time). False when refused.
    virtual bool append(const SampleBuffer& sample) = 0;
    // No more samples will come.
    virtual void markAsFinished() = 0;
};
