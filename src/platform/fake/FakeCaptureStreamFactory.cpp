/*
 * Hands each owner a forwarding stream while keeping the real FakeCaptureStream in a shared list,
 * so the test can still reach the newest through lastStream after the owner drops its handle.
 */
#include "platform/fake/FakeCaptureStreamFactory.h"

namespace {

// What the owner holds: stopping goes to the shared fake, which outlives it.
class SharedStream : public CaptureStream {
public:
    explicit SharedStream(std::shared_ptr<FakeCaptureStream> stream)
        : m_stream(std::move(stream))
    {
    }
    void addStreamOutput(CaptureStreamOutput* output, CaptureStreamOutput::Type type) override
    {
        m_stream->addStreamOutput(output, type);
    }
    void startCapture() override { m_stream->startCapture(); }
    void stopCapture() override { m_stream->stopCapture(); }

private:
    std::shared_ptr<FakeCaptureStream> m_stream;
};

} // namespace

std::unique_ptr<CaptureStream> FakeCaptureStreamFactory::makeStream(
    const ContentFilter& filter, const StreamConfiguration& configuration, CaptureStreamDelegate* delegate)
{
    // A scripted make error throws before anything is recorded, so streamsMade does not count the
    // failed call.
    if (makeError)
        throw *makeError;
    auto stream = std::make_shared<FakeCaptureStream>(filter, configuration, delegate);
    // Copied at creation: changing the factory's startError later affects only streams made
    // afterwards.
    stream->startError = startError;
    std::lock_guard lock(m_mutex);
    m_streams.push_back(stream);
    return std::make_unique<SharedStream>(stream);
}

FakeCaptureStream* FakeCaptureStreamFactory::lastStream() const
{
    std::lock_guard lock(m_mutex);
    return m_streams.empty() ? nullptr : m_streams.back().get();
}

int FakeCaptureStreamFactory::streamsMade() const
{
    std::lock_guard lock(m_mutex);
    return int(m_streams.size());
}
