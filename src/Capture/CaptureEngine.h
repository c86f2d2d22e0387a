#pragma once

#include "platform/ContentFilter.h"
#include "platform/SampleBuffer.h"
#include "platform/ShareableContent.h"
#include "platform/StreamConfiguration.h"

#include <QCoro/QCoroTask>
#include <QImage>

#include <optional>

class ScreenCaptureBackend;

// The capture primitives every capture feature shares: one content query, the display
// filter that leaves this application out, one-shot screenshots, and the two stream-sample
// helpers. The asynchronous calls run on the thread pool and resume the awaiting task once.
class CaptureEngine {
public:
    explicit CaptureEngine(ScreenCaptureBackend& backend);
    // Created on first use (on the main thread) with the X11 backend.
    static CaptureEngine& shared();

    ScreenCaptureBackend& backend() const { return m_backend; }

    // Displays, windows (desktop and off-screen ones included) and applications. The
    // platform's error passes on unchanged.
    QCoro::Task<ShareableContent> shareableContent();

    // `display` without the windows of every application of `content` whose bundle
    // identifier is this application's; none is left out when this application has none.
    ContentFilter displayFilter(const DisplayRecord& display, const ShareableContent& content) const;

    // One image at width × height pixels (each rounded half away from zero). Throws
    // CaptureError: captureFailed with the platform's text while capture access is granted,
    // else noScreenPermission.
    QCoro::Task<QImage> screenshot(ContentFilter filter, double width, double height, bool showsCursor);
    // The configuration screenshot() asks for.
    static StreamConfiguration screenshotConfiguration(double width, double height, bool showsCursor);

    // SampleBuffer::isCompleteFrame, where the rule lives beside the sample.
    static bool isCompleteFrame(const SampleBuffer& sample);
    // The sample's frame as a premultiplied 32-bit image; nothing when it has none.
    static std::optional<QImage> cgImage(const SampleBuffer& sample);

private:
    ScreenCaptureBackend& m_backend;
};
