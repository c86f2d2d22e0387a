#pragma once

#include "platform/CaptureStreamFactory.h"
#include "platform/fake/FakeCaptureStream.h"

#include <mutex>
#include <optional>

// Makes FakeCaptureStreams and remembers the newest, which the test drives.
class FakeCaptureStreamFactory : public CaptureStreamFactory {
public:
    std::unique_ptr<CaptureStream> makeStream(const ContentFilter& filter, const StreamConfiguration& configuration,
        CaptureStreamDelegate* delegate) override;

    // The stream made last; it stays valid while its owner keeps it.
    FakeCaptureStream* lastStream() const;
    int streamsMade() const;

    std::optional<AppError> makeError;  // thrown by makeStream
    std::optional<AppError> startError; // given to each new stream

private:
    mutable std::mutex m_mutex;
    FakeCaptureStream* m_last = nullptr;
    int m_made = 0;
};
