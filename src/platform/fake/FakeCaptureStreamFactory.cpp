#include "platform/fake/FakeCaptureStreamFactory.h"

std::unique_ptr<CaptureStream> FakeCaptureStreamFactory::makeStream(
    const ContentFilter& filter, const StreamConfiguration& configuration, CaptureStreamDelegate* delegate)
{
    if (makeError)
        throw *makeError;
    auto stream = std::make_unique<FakeCaptureStream>(filter, configuration, delegate);
    stream->startError = startError;
    std::lock_guard lock(m_mutex);
    m_last = stream.get();
    ++m_made;
    return stream;
}

FakeCaptureStream* FakeCaptureStreamFactory::lastStream() const
{
    std::lock_guard lock(m_mutex);
    return m_last;
}

int FakeCaptureStreamFactory::streamsMade() const
{
    std::lock_guard lock(m_mutex);
    return m_made;
}
