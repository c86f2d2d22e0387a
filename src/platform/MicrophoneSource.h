#pragma once

#include "platform/SampleBuffer.h"

#include <functional>

// The default audio input of the sound server. The recording engine's microphone drives it;
// tests hand it a fake. start and stop block briefly and may be called from any thread.
class MicrophoneSource {
public:
    enum class AuthorizationStatus { notDetermined, restricted, denied, authorized };
    using SampleHandler = std::function<void(const SampleBuffer&)>;

    virtual ~MicrophoneSource() = default;

    // Authorised when the sound server lets this process record.
    virtual AuthorizationStatus authorizationStatus() = 0;
    // Asks where the desktop has such a question; true when recording is allowed.
    virtual bool requestAccess() = 0;

    // Whether the server has a default input device at all.
    virtual bool hasDefaultDevice() = 0;
    // Opens the default device and delivers its audio to `handler`, on a thread of the
    // source's own. Throws AppError when the device cannot be opened.
    virtual void start(SampleHandler handler) = 0;
    virtual bool isRunning() const = 0;
    virtual void stop() = 0;

    // PulseAudio (or PipeWire's pulse server).
    static MicrophoneSource& system();
};
