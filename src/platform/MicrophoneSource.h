#pragma once

#include "platform/SampleBuffer.h"

#include <QString>

#include <functional>

// The default audio input of the sound server. The recording engine's microphone drives it;
// tests hand it a fake. start and stop block briefly and may be called from any thread.
class MicrophoneSource {
public:
    enum class AuthorizationStatus { notDetermined, restricted, denied, authorized };
    using SampleHandler = std::function<void(const SampleBuffer&)>;
    using FailureHandler = std::function<void(const QString& description)>;

    virtual ~MicrophoneSource() = default;

    // Authorised when the sound server lets this process record and has an input device.
    virtual AuthorizationStatus authorizationStatus() = 0;
    // Why the last status or request did not come out authorised, in the user's words; empty
    // when it did.
    virtual QString unavailableReason() const = 0;
    // Asks where the desktop has such a question; true when recording is allowed.
    virtual bool requestAccess() = 0;

    // Whether the server has a default input device at all.
    virtual bool hasDefaultDevice() = 0;
    // Opens the default device and delivers its audio to `handler`, on a thread of the
    // source's own. Throws AppError when the device cannot be opened. When the device stops by
    // itself (the sound server went away), `onFailure` is told why, on that thread, and
    // nothing more is delivered.
    virtual void start(SampleHandler handler, FailureHandler onFailure) = 0;
    virtual bool isRunning() const = 0;
    virtual void stop() = 0;

    // PulseAudio (or PipeWire's pulse server).
    static MicrophoneSource& system();
};
