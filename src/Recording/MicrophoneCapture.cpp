#include "Recording/MicrophoneCapture.h"

#include "Recording/RecordingError.h"
#include "platform/DesktopTerms.h"

MicrophoneCapture::MicrophoneCapture(MicrophoneSource& session)
    : m_session(session)
{
}

MicrophoneCapture::~MicrophoneCapture()
{
    if (m_session.isRunning())
        m_session.stop();
}

void MicrophoneCapture::setOnSample(SampleCallback callback)
{
    m_queue.sync([&] { m_onSample = std::move(callback); });
}

void MicrophoneCapture::setOnFailure(FailureCallback callback)
{
    m_queue.sync([&] { m_onFailure = std::move(callback); });
}

void MicrophoneCapture::start()
{
    if (!m_session.hasDefaultDevice())
        throw RecordingError(
            RecordingError::microphoneDomain, DesktopTerms::text(u"No microphone was found on this Mac"));
    // The source's own errors (the device cannot be opened, access refused) pass on unchanged.
    m_session.start([this](const SampleBuffer& sample) { m_queue.async([this, sample] { captureOutput(sample); }); },
        [this](const QString& description) {
            m_queue.async([this, description] {
                if (m_onFailure)
                    m_onFailure(description);
            });
        });
}

void MicrophoneCapture::captureOutput(const SampleBuffer& sample)
{
    if (m_onSample)
        m_onSample(sample);
}
