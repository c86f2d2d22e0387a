#pragma once

#include "platform/MicrophoneSource.h"
#include "platform/linux/PulseRecorder.h"

#include <mutex>

// The default PulseAudio source as the microphone. There is no per-application permission on
// the sound server: recording is allowed when the server lets this process connect.
class PulseMicrophoneSource : public MicrophoneSource {
public:
    AuthorizationStatus authorizationStatus() override;
    bool requestAccess() override;
    bool hasDefaultDevice() override;
    void start(SampleHandler handler) override;
    bool isRunning() const override;
    void stop() override;

private:
    mutable std::mutex m_mutex;
    PulseRecorder m_recorder { PulseRecorder::Device::defaultSource, QStringLiteral("Microphone") };
};
