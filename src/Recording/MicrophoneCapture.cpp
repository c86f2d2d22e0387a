#include "Recording/MicrophoneCapture.h"

#include "Recording/RecordingError.h"
#include "platform/DesktopTerms.h"

MicrophoneCapture::MicrophoneCapture(MicrophoneSource& session)
    : m_session(session)
{
}

MicrophoneCapture::~MicrophoneCapture()
{
    stop();
}

void MicrophoneCapture::setOnSample(SampleCallback callback)
{
    m_queue.sync([&] { m_onSample = std::move(callback); });
}

quint64 MicrophoneCapture::start()
{
    if (!m_session.hasDefaultDevice())
        throw RecordingError(
            RecordingError::microphoneDomain, DesktopTerms::text(u"No microphone was found on this Mac"));
    quint64 token = 0;
    {
        std::lock_guard lock(m_sessionMutex);
        token = ++m_lastToken;
        // This start takes the session over: a stop meant for the one before finds nothing of its own.
        m_openedBy = 0;
        if (m_session.isRunning())
            m_session.stop();
    }
    // The source's own errors (the device cannot be opened, access refused) pass on unchanged.
    m_session.start([this](const SampleBuffer& sample) { m_queue.async([this, sample] { captureOutput(sample); }); });
    std::lock_guard lock(m_sessionMutex);
    m_openedBy = token;
    return token;
}

void MicrophoneCapture::stop(quint64 token)
{
    std::lock_guard lock(m_sessionMutex);
    if (m_openedBy == token && m_session.isRunning())
        m_session.stop();
}

void MicrophoneCapture::stop()
{
    std::lock_guard lock(m_sessionMutex);
    if (m_session.isRunning())
        m_session.stop();
}

void MicrophoneCapture::captureOutput(const SampleBuffer& sample)
{
    if (m_onSample)
        m_onSample(sample);
}
