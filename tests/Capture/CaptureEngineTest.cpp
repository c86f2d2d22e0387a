/*
 * Tests CaptureEngine on the fake backend that CaptureFixture provides. It covers screenshot
 * sizing and configuration, how failures are described depending on capture access, and how
 * content-query errors pass through. It also covers which applications a display filter leaves
 * out, when a sample buffer counts as a complete frame, and how a sample's image is converted.
 * Each test awaits the engine's coroutine through run or failure, which rethrow or describe what
 * the task throws.
 */
#include "CaptureFixture.h"

#include "Capture/CaptureError.h"
#include "platform/BundleInfo.h"

#include <QThread>

namespace {

class CaptureEngineTest : public CaptureFixture {
protected:
    // Clears any bundle info set for testing, so one test's override does not reach the next.
    ~CaptureEngineTest() override { BundleInfo::setMainForTesting(std::nullopt); }

    ShareableContent contentWithOwnApp()
    {
        ShareableContent content;
        content.displays = { DisplayRecord { 7, { 0, 0, 1920, 1080 }, 1920, 1080 } };
        // Processes 11 and 12 share one bundle identifier; the filter test expects both of them
        // left out and 10 kept.
        content.applications = { ApplicationRecord { 10, "Other", "org.example.other" },
            ApplicationRecord { 11, "BrimlowDesktop", "com.norvane.BrimlowDesktop" },
            ApplicationRecord { 12, "Helper", "com.norvane.BrimlowDesktop" } };
        return content;
    }
};

} // namespace

TEST_F(CaptureEngineTest, ScreenshotRoundsTheSizeAndAsksForNothingElse)
{
    const QThread* mainThread = QThread::currentThread();
    const QThread* captureThread = nullptr;
    // The fake backend calls the painter for each capture; it records the thread it runs on and
    // returns an image of the requested size.
    backend.painter = [&](const ContentFilter&, const StreamConfiguration& c) {
        captureThread = QThread::currentThread();
        return QImage(c.width, c.height, QImage::Format_RGB32);
    };
    const QImage image = run(engine.screenshot(ContentFilter::forDisplay({ 7, {}, 0, 0 }, {}), 2879.5, 1799.4, true));
    // 2879.5 rounds up to 2880 and 1799.4 down to 1799, so the size is rounded to nearest, not
    // truncated.
    EXPECT_EQ(image.size(), QSize(2880, 1799));
    ASSERT_EQ(backend.captures().size(), 1);
    const StreamConfiguration c = backend.captures().first().configuration;
    EXPECT_TRUE(c.showsCursor);
    EXPECT_FALSE(c.capturesAudio);
    EXPECT_FALSE(c.sourceRect.has_value());
    // 1439.5 also becomes 1440, and false as the last argument turns the cursor off.
    EXPECT_EQ(CaptureEngine::screenshotConfiguration(1439.5, 10, false).width, 1440);
    EXPECT_FALSE(CaptureEngine::screenshotConfiguration(1439.5, 10, false).showsCursor);
    EXPECT_NE(captureThread, mainThread) << "the capture runs off the main thread";
}

TEST_F(CaptureEngineTest, ScreenshotFailureDependsOnCaptureAccess)
{
    backend.captureError = AppError("The window is no longer available");
    const auto attempt = [&] {
        return engine.screenshot(ContentFilter::forDisplay({ 7, {}, 0, 0 }, {}), 10, 10, false);
    };
    EXPECT_EQ(failure<QImage>(attempt), "Capture failed: The window is no longer available");
    // With access withdrawn, the same backend error is reported as the missing-permission text,
    // thrown as a CaptureError of kind noScreenPermission.
    backend.accessGranted = false;
    EXPECT_EQ(failure<QImage>(attempt), "Screen Recording permission has not been granted");
    try {
        run(attempt());
        FAIL() << "expected a CaptureError";
    } catch (const CaptureError& error) {
        EXPECT_EQ(error.kind(), CaptureError::Kind::noScreenPermission);
    }
}

TEST_F(CaptureEngineTest, ContentQueryFailurePassesOnUnchanged)
{
    backend.contentError = AppError("Could not connect to the X server");
    try {
        // A CaptureError is also an AppError, as failure<> reading it above shows, so it is caught
        // first; a wrapped platform error then fails the test.
        run(engine.shareableContent());
        FAIL() << "expected the query to fail";
    } catch (const CaptureError&) {
        FAIL() << "the platform's error must not be turned into a CaptureError";
    } catch (const AppError& error) {
        EXPECT_EQ(error.localizedDescription(), "Could not connect to the X server");
    }
}

TEST_F(CaptureEngineTest, DisplayFilterLeavesOutApplicationsWithOurBundleIdentifier)
{
    const ShareableContent content = contentWithOwnApp();
    const ContentFilter filter = engine.displayFilter(content.displays.first(), content);
    EXPECT_EQ(filter.kind, ContentFilter::Kind::display);
    EXPECT_EQ(filter.display.displayID, 7u);
    ASSERT_EQ(filter.excludedApplications.size(), 2);
    EXPECT_EQ(filter.excludedApplications[0].processID, 11);
    EXPECT_EQ(filter.excludedApplications[1].processID, 12);

    // An empty bundle info carries no identifier, so the filter leaves nothing out.
    BundleInfo::setMainForTesting(BundleInfo(QVariantMap {}));
    EXPECT_TRUE(engine.displayFilter(content.displays.first(), content).excludedApplications.isEmpty())
        << "without a bundle identifier nothing is left out";
}

TEST_F(CaptureEngineTest, OnlyACompleteStatusMakesACompleteFrame)
{
    const auto sample = [](std::optional<QList<QVariantMap>> attachments) {
        SampleBuffer s;
        s.attachments = std::move(attachments);
        return s;
    };
    // Only the first attachment map is read. Only an integer 0 under the status key, int or
    // 64-bit, marks a complete frame: strings, doubles, other values, a missing key, an empty list
    // or no attachments do not.
    const QString key = SampleBuffer::frameStatusKey;
    const struct {
        const char* what;
        SampleBuffer sample;
        bool complete;
    } cases[] = {
        { "complete", sample(QList<QVariantMap> { { { key, 0 } } }), true },
        { "complete as 64-bit", sample(QList<QVariantMap> { { { key, qlonglong(0) } } }), true },
        { "no attachments", sample(std::nullopt), false },
        { "empty array", sample(QList<QVariantMap> {}), false },
        { "key missing", sample(QList<QVariantMap> { { { "other", 0 } } }), false },
        { "idle", sample(QList<QVariantMap> { { { key, 1 } } }), false },
        { "string zero", sample(QList<QVariantMap> { { { key, QString("0") } } }), false },
        { "double zero", sample(QList<QVariantMap> { { { key, 0.0 } } }), false },
        { "only the first attachment counts", sample(QList<QVariantMap> { { { key, 2 } }, { { key, 0 } } }), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaptureEngine::isCompleteFrame(c.sample), c.complete) << c.what;
}

TEST_F(CaptureEngineTest, SampleImageBecomesAPremultipliedImage)
{
    SampleBuffer s;
    // A default SampleBuffer holds no image, so there is nothing to convert.
    EXPECT_FALSE(CaptureEngine::cgImage(s).has_value());
    s.image = QImage(4, 3, QImage::Format_RGB888);
    s.image.fill(Qt::red);
    const std::optional<QImage> image = CaptureEngine::cgImage(s);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format(), QImage::Format_ARGB32_Premultiplied);
    // Red RGB888 pixels come back as opaque red after the conversion to premultiplied ARGB.
    EXPECT_EQ(image->pixel(1, 1), qRgb(255, 0, 0));
    // An audio sample gives no image, even with an image set.
    s.kind = SampleBuffer::Kind::audio;
    EXPECT_FALSE(CaptureEngine::cgImage(s).has_value());
}
