#pragma once

#include "platform/MicrophoneSource.h"
#include "platform/linux/PulseRecorder.h"

#include <mutex>

// The default PulseAudio source as the microphone. There is no per-application permission on
// the sound server: recording is allowed when the server lets this process connect and has
// an input device (a default source that is not only an output's monitor).
class PulseMicrophoneSource : public MicrophoneSource {
public:
    AuthorizationStatus authorizationStatus() override;
    QString unavailableReason() const override;
    bool requestAccess() override;
    bool hasDefaultDevice() override;
    void start(SampleHandler handler, FailureHandler onFailure) override;
    bool isRunning() const override;
    void stop() override;

private:
    mutable std::mutex m_mutex;
    PulseRecorder m_recorder { PulseRecorder::Device::defaultSource, QStringLiteral("Microphone") };
    // Apart from m_mutex, which a stop holds while it drains: the permission cards read it.
    mutable std::mutex m_reasonMutex;
    QString m_unavailableReason;
};
