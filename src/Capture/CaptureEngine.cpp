/*
 * Wraps a ScreenCaptureBackend for the capture features. Content queries and screenshots go to
 * runInBackground with the backend pointer captured by value. The filter, configuration and sample
 * helpers are plain calculations on the calling thread. screenshot turns any failure into a
 * CaptureError, choosing its kind by asking the backend about access after the failure.
 */
#include "Capture/CaptureEngine.h"

#include "Capture/CaptureError.h"
#include "base/BackgroundCall.h"
#include "platform/BundleInfo.h"
#include "platform/ScreenCaptureBackend.h"

#include <cmath>

CaptureEngine::CaptureEngine(ScreenCaptureBackend& backend)
    : m_backend(backend)
{
}

CaptureEngine& CaptureEngine::shared()
{
    static CaptureEngine* engine = new CaptureEngine(ScreenCaptureBackend::system());
    return *engine;
}

QCoro::Task<ShareableContent> CaptureEngine::shareableContent()
{
    ScreenCaptureBackend* backend = &m_backend;
    return runInBackground([backend] { return backend->shareableContent(); });
}

ContentFilter CaptureEngine::displayFilter(const DisplayRecord& display, const ShareableContent& content) const
{
    QList<ApplicationRecord> excluded;
    // Without a bundle identifier nothing is excluded. With one, every application record carrying
    // it is excluded, duplicates included.
    if (const std::optional<QString> identifier = BundleInfo::main().bundleIdentifier()) {
        for (const ApplicationRecord& app : content.applications) {
            if (app.bundleIdentifier == *identifier)
                excluded.append(app);
        }
    }
    return ContentFilter::forDisplay(display, excluded);
}

StreamConfiguration CaptureEngine::screenshotConfiguration(double width, double height, bool showsCursor)
{
    StreamConfiguration configuration;
    // std::lround rounds halves away from zero: 1439.5 gives 1440.
    configuration.width = int(std::lround(width));
    configuration.height = int(std::lround(height));
    configuration.showsCursor = showsCursor;
    configuration.capturesAudio = false;
    return configuration;
}

QCoro::Task<QImage> CaptureEngine::screenshot(ContentFilter filter, double width, double height, bool showsCursor)
{
    ScreenCaptureBackend* backend = &m_backend;
    // The configuration is built before the hand-off, so only these values, the moved filter and
    // the backend pointer travel to the worker.
    const StreamConfiguration configuration = screenshotConfiguration(width, height, showsCursor);
    return runInBackground([backend, filter = std::move(filter), configuration]() -> QImage {
        QString failure;
        try {
            QImage image = backend->captureImage(filter, configuration);
            if (!image.isNull())
                return image;
            // A null image counts as a failure, just as a thrown error does.
            failure = QStringLiteral("The screenshot came back empty");
        } catch (const std::exception& error) {
            failure = describeError(error);
        }
        // Access is asked only after the capture failed, so the kind reflects access at that
        // moment. An exception that is not a std::exception passes through untouched.
        if (backend->preflightAccess())
            throw CaptureError::captureFailed(failure);
        throw CaptureError::noScreenPermission();
    });
}

bool CaptureEngine::isCompleteFrame(const SampleBuffer& sample)
{
    return sample.isCompleteFrame();
}

std::optional<QImage> CaptureEngine::cgImage(const SampleBuffer& sample)
{
    // Samples of another kind, or without an image, give nothing.
    if (sample.kind != SampleBuffer::Kind::screen || sample.image.isNull())
        return std::nullopt;
    const QImage::Format format = sample.image.format();
    // Both accepted formats are returned as they are. Any other format is converted to
    // premultiplied ARGB32, and a failed conversion gives nothing.
    if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied)
        return sample.image;
    QImage converted = sample.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (converted.isNull())
        return std::nullopt;
    return converted;
}
