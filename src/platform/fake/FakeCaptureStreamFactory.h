#pragma once

#include "platform/CaptureStreamFactory.h"
#include "platform/fake/FakeCaptureStream.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Makes FakeCaptureStreams and keeps each alive for the test's life, so the newest can be
// driven and inspected even after its owner let it go.
class FakeCaptureStreamFactory : public CaptureStreamFactory {
public:
    std::unique_ptr<CaptureStream> makeStream(const ContentFilter& filter, const StreamConfiguration& configuration,
        CaptureStreamDelegate* delegate) override;

    FakeCaptureStream* lastStream() const;
    int streamsMade() const;

    std::optional<AppError> makeError; // thrown by makeStream
    std::optional<AppError> startError; // given to each new stream

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<FakeCaptureStream>> m_streams;
};
