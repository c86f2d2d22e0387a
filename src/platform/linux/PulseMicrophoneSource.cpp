#include "platform/linux/PulseMicrophoneSource.h"

#include "base/SystemLog.h"

MicrophoneSource::AuthorizationStatus PulseMicrophoneSource::authorizationStatus()
{
    switch (PulseRecorder::probeAccess()) {
    case PulseRecorder::Access::refused:
        return AuthorizationStatus::denied;
    case PulseRecorder::Access::granted:
    case PulseRecorder::Access::noServer:
        // Without a server nothing forbids recording; starting reports the missing device.
        return AuthorizationStatus::authorized;
    }
    return AuthorizationStatus::authorized;
}

bool PulseMicrophoneSource::requestAccess()
{
    // The server asks no question of its own.
    return authorizationStatus() == AuthorizationStatus::authorized;
}

bool PulseMicrophoneSource::hasDefaultDevice()
{
    return PulseRecorder::resolve(PulseRecorder::Device::defaultSource).has_value();
}

void PulseMicrophoneSource::start(SampleHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_recorder.start(std::move(handler), [](const QString& description) {
        // The recording keeps its other sources; the microphone's part ends here.
        SystemLog::line(QStringLiteral("Microphone stopped: ") + description);
    });
}

bool PulseMicrophoneSource::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_recorder.isRunning();
}

void PulseMicrophoneSource::stop()
{
    std::lock_guard lock(m_mutex);
    m_recorder.stop();
}

MicrophoneSource& MicrophoneSource::system()
{
    static PulseMicrophoneSource source;
    return source;
}
