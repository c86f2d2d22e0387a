#include "platform/linux/PulseMicrophoneSource.h"

#include "base/SystemLog.h"

MicrophoneSource::AuthorizationStatus PulseMicrophoneSource::authorizationStatus()
{
    QString reason;
    const PulseRecorder::Access access = PulseRecorder::probeInput(reason);
    {
        std::lock_guard lock(m_reasonMutex);
        m_unavailableReason = reason;
    }
    switch (access) {
    case PulseRecorder::Access::granted:
        return AuthorizationStatus::authorized;
    case PulseRecorder::Access::refused:
        return AuthorizationStatus::denied;
    case PulseRecorder::Access::noServer:
    case PulseRecorder::Access::noInput:
        // Nothing this program could ask for: the user has to start a sound server or connect
        // an input device, and a card that read "granted" would hide that until the recording.
        return AuthorizationStatus::restricted;
    }
    return AuthorizationStatus::restricted;
}

QString PulseMicrophoneSource::unavailableReason() const
{
    std::lock_guard lock(m_reasonMutex);
    return m_unavailableReason;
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

void PulseMicrophoneSource::start(SampleHandler handler, FailureHandler onFailure)
{
    std::lock_guard lock(m_mutex);
    m_recorder.start(std::move(handler), [onFailure = std::move(onFailure)](const QString& description) {
        // The recording keeps its other sources; the microphone's part ends here.
        SystemLog::line(QStringLiteral("Microphone stopped: ") + description);
        if (onFailure)
            onFailure(description);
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
