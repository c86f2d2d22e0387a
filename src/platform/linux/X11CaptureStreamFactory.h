#pragma once

#include "platform/CaptureStreamFactory.h"

// Makes X11 capture streams whose frames come from XcbFrameGrabber.
class X11CaptureStreamFactory : public CaptureStreamFactory {
public:
    std::unique_ptr<CaptureStream> makeStream(const ContentFilter& filter, const StreamConfiguration& configuration,
        CaptureStreamDelegate* delegate) override;
};
