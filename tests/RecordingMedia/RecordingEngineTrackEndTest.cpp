#include "support/AwaitTask.h"
#include "support/MediaProbe.h"
#include "support/TemporaryHome.h"
#include "support/WaitFor.h"

#include "Recording/RecordingEngine.h"
#include "platform/AssetWriterFactory.h"
#include "platform/fake/FakeCaptureStreamFactory.h"
#include "platform/fake/FakeMicrophoneSource.h"

#include <QCoro/QCoroTask>
#include <QPainter>
#include <gtest/gtest.h>

#include <vector>

namespace {

SampleBuffer screenFrame(const QImage& image, double seconds, int framesPerSecond)
{
    SampleBuffer sample;
    sample.kind = SampleBuffer::Kind::screen;
    // Far from zero, as on the monotonic clock.
    sample.presentationTime = MediaTime(qint64((100 + seconds) * 90000 + 0.5), 90000);
    sample.duration = MediaTime(1, framesPerSecond);
    sample.attachments = QList<QVariantMap> { { { SampleBuffer::frameStatusKey, 0 } } };
    sample.image = image;
    return sample;
}

} // namespace

// The screen stream hands on an unchanged picture once a second and, at Stop, the last
// picture again at the moment of the stop. The video track ends there, however long the
// gap before that last picture: it once lasted a whole gap longer (up to a second).
TEST(RecordingEngineTrackEndTest, TheVideoTrackEndsWithinAFrameOfTheStop)
{
    struct Case {
        const char* name;
        int framesPerSecond; // the stream's
        std::vector<double> frames; // seconds after the first; the last is the stop
    };
    std::vector<double> moving;
    for (int i = 0; i <= 90; ++i)
        moving.push_back(i / 30.0);
    const Case cases[] = {
        { "still screen, 3 s", 30, { 0, 1, 2, 3 } },
        { "still screen, 2.6 s", 30, { 0, 1, 2, 2.6 } },
        { "still screen, 4.1 s", 30, { 0, 1, 2, 3, 4, 4.1 } },
        { "still screen at 60 frames a second, 3 s", 60, { 0, 1, 2, 3 } },
        { "moving screen, 3 s", 30, moving },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryHome home;
        const QString path = home.file("Still.mp4");
        FakeCaptureStreamFactory streams;
        FakeMicrophoneSource microphone;
        RecordingEngine engine(streams, AssetWriterFactory::system(), microphone);
        StreamConfiguration configuration;
        configuration.width = 320;
        configuration.height = 240;
        AwaitTask::result(engine.start(ContentFilter {}, configuration, false, false, path));
        QImage picture(320, 240, QImage::Format_RGB32);
        for (size_t i = 0; i < c.frames.size(); ++i) {
            picture.fill(QColor(40, 60, 80));
            QPainter(&picture).fillRect(int(i * 4) % 300, 100, 20, 20, Qt::yellow);
            // Every picture reaches the file: one a busy encoder skipped is handed on again.
            const qint64 taken = engine.frameCount();
            do {
                streams.lastStream()->deliver(
                    screenFrame(picture.copy(), c.frames[i], c.framesPerSecond), CaptureStreamOutput::Type::screen);
                engine.writerQueue().sync([] {});
            } while (!waitFor([&] { return engine.frameCount() > taken; }, 200));
        }
        AwaitTask::result(engine.stop());
        ASSERT_EQ(engine.state(), RecordingState::finished(path));

        const MediaProbe probe = MediaProbe::read(path);
        ASSERT_TRUE(probe.error.isEmpty()) << probe.error.toStdString();
        ASSERT_TRUE(probe.first(true));
        const MediaProbe::Stream& video = *probe.first(true);
        EXPECT_EQ(video.decodedFrames, int(c.frames.size()));
        // Within a frame of the stop.
        EXPECT_NEAR(video.duration, c.frames.back(), 1.0 / c.framesPerSecond + 1e-3);
    }
}
