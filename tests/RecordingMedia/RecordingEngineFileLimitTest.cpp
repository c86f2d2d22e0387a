#include "support/AwaitTask.h"
#include "support/MediaProbe.h"
#include "support/TemporaryHome.h"
#include "support/WaitFor.h"

#include "Recording/RecordingEngine.h"
#include "platform/AssetWriterFactory.h"
#include "platform/fake/FakeCaptureStreamFactory.h"
#include "platform/fake/FakeMicrophoneSource.h"

#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

namespace {

// Caps the size of every file this process writes, as a full disk would stop it, for the
// object's life. The kernel's signal is ignored so the write fails with EFBIG instead.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }

private:
    rlimit m_saved {};
    void (*m_savedHandler)(int) = nullptr;
};

// A frame of noise, which the encoder cannot make small.
SampleBuffer noiseFrame(int index)
{
    SampleBuffer sample;
    sample.kind = SampleBuffer::Kind::screen;
    sample.presentationTime = MediaTime(index, 30);
    sample.duration = MediaTime(1, 30);
    sample.attachments = QList<QVariantMap> { { { SampleBuffer::frameStatusKey, 0 } } };
    sample.image = QImage(640, 480, QImage::Format_RGB32);
    auto* bits = reinterpret_cast<quint32*>(sample.image.bits());
    QRandomGenerator random(quint32(index) + 1);
    random.fillRange(bits, sample.image.sizeInBytes() / 4);
    return sample;
}

} // namespace

TEST(RecordingEngineFileLimitTest, AFileThatStopsGrowingEndsFailedAndKeepsWhatPlays)
{
    TemporaryHome home;
    const QString path = home.file("Limited.mp4");
    FakeCaptureStreamFactory streams;
    FakeMicrophoneSource microphone;
    RecordingEngine engine(streams, AssetWriterFactory::system(), microphone);
    StreamConfiguration configuration;
    configuration.width = 640;
    configuration.height = 480;
    AwaitTask::result(engine.start(ContentFilter {}, configuration, false, false, path));
    {
        const FileSizeLimit limit(3 * 1024 * 1024);
        for (int i = 0; i < 600 && engine.state().kind == RecordingState::Kind::recording; ++i) {
            streams.lastStream()->deliver(noiseFrame(i), CaptureStreamOutput::Type::screen);
            engine.writerQueue().sync([] {});
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(waitFor([&] { return engine.state().kind == RecordingState::Kind::failed; }, 20000))
            << int(engine.state().kind);
    }
    const QString message = engine.state().message;
    EXPECT_EQ(message,
        "Could not write the file: File too large. What was recorded before the error is kept in “Limited.mp4”.");
    // The fragments that reached the disk play.
    ASSERT_TRUE(QFileInfo::exists(path));
    const MediaProbe probe = MediaProbe::read(path);
    ASSERT_TRUE(probe.error.isEmpty()) << probe.error.toStdString();
    ASSERT_TRUE(probe.first(true));
    EXPECT_GT(probe.first(true)->decodedFrames, 0);
}
