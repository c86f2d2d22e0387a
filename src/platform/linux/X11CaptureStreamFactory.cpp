/*
 * Builds X11 capture streams whose grabber maker constructs an XcbFrameGrabber when called, and
 * serves one static factory as the system's.
 */
#include "platform/linux/X11CaptureStreamFactory.h"

#include "platform/linux/X11CaptureStream.h"
#include "platform/linux/XcbFrameGrabber.h"

std::unique_ptr<CaptureStream> X11CaptureStreamFactory::makeStream(
    const ContentFilter& filter, const StreamConfiguration& configuration, CaptureStreamDelegate* delegate)
{
    // The maker holds copies, so it stays valid after the caller's filter and configuration are
    // gone.
    return std::make_unique<X11CaptureStream>(filter, configuration, delegate,
        [filter, configuration] { return std::make_unique<XcbFrameGrabber>(filter, configuration); });
}

CaptureStreamFactory& CaptureStreamFactory::system()
{
    static X11CaptureStreamFactory factory;
    return factory;
}
