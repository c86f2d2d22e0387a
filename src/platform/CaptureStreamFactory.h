#pragma once

#include "platform/CaptureStream.h"
#include "platform/CaptureStreamDelegate.h"
#include "platform/ContentFilter.h"
#include "platform/StreamConfiguration.h"

#include <memory>

// Makes capture streams; the recording engine gets one so tests can hand it fakes.
class CaptureStreamFactory {
public:
    virtual ~CaptureStreamFactory() = default;

    // The delegate must outlive the stream. Nothing is captured until startCapture().
    virtual std::unique_ptr<CaptureStream> makeStream(
        const ContentFilter& filter, const StreamConfiguration& configuration, CaptureStreamDelegate* delegate)
        = 0;

    // X11 screen and PulseAudio content audio.
    static CaptureStreamFactory& system();
};
