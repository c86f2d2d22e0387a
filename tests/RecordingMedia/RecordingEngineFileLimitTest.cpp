#include "support/AwaitTask.h"
#include "support/MediaProbe.h"
#include "support/TemporaryHome.h"
#include "support/WaitFor.h"

#include "Recording/RecordingEngine.h"
#include "platform/AssetWriterFactory.h"
#include "platform/fake/FakeCaptureStreamFactory.h"
#include "platform/fake/FakeMicrophoneSource.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QPainter>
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
QImage noise(QSize size, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32*>(image.bits()), image.sizeInBytes() / 4);
    return image;
}

// An ordinary desktop: flat panels, a little text and a pointer-sized block that moves.
QImage desktop(QSize size, int index)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(46, 52, 64));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width(), 28), QColor(30, 30, 30));
    painter.fillRect(QRect(size.width() / 8, size.height() / 8, size.width() / 2, size.height() / 2), Qt::white);
    painter.setPen(Qt::black);
    for (int line = 0; line < 12; ++line)
        painter.drawText(size.width() / 8 + 12, size.height() / 8 + 24 * (line + 1),
            QStringLiteral("Line %1 of an ordinary document, frame %2").arg(line).arg(index));
    painter.fillRect(QRect((index * 7) % size.width(), size.height() * 3 / 4, 24, 24), Qt::yellow);
    return image;
}

SampleBuffer screenSample(QImage image, int index)
{
    SampleBuffer sample;
    sample.kind = SampleBuffer::Kind::screen;
    sample.presentationTime = MediaTime(index, 30);
    sample.duration = MediaTime(1, 30);
    sample.attachments = QList<QVariantMap> { { { SampleBuffer::frameStatusKey, 0 } } };
    sample.image = std::move(image);
    return sample;
}

} // namespace

// The disk fills in the middle of a fragment. The file was kept as it stood, its last
// fragment cut short (players reported a broken picture), or kept with no picture at all
// under a message that said it was kept.
TEST(RecordingEngineFileLimitTest, AFileThatStopsGrowingKeepsOnlyWholeFragmentsOrNothing)
{
    struct Case {
        const char* name;
        QSize size;
        bool noisy;
        rlim_t room;
        bool kept;
    };
    const QSize fullHd(1920, 1080);
    const Case cases[] = {
        { "ordinary screen, 400 KB", fullHd, false, 400 * 1024, true },
        { "ordinary screen, 200 KB", fullHd, false, 200 * 1024, true },
        { "noise, 400 KB", fullHd, true, 400 * 1024, false },
        { "noise, small frames, 3 MB", QSize(640, 480), true, 3 * 1024 * 1024, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryHome home;
        const QString path = home.file("Limited.mp4");
        FakeCaptureStreamFactory streams;
        FakeMicrophoneSource microphone;
        RecordingEngine engine(streams, AssetWriterFactory::system(), microphone);
        StreamConfiguration configuration;
        configuration.width = c.size.width();
        configuration.height = c.size.height();
        AwaitTask::result(engine.start(ContentFilter {}, configuration, false, false, path));
        const QImage noiseFrames[2] = { noise(c.size, 1), noise(c.size, 2) };
        {
            const FileSizeLimit limit(c.room);
            // Frames keep coming, as from a live screen: the writer learns of the failure
            // as it hands on the next one.
            const QDeadlineTimer deadline(60000);
            for (int i = 0; engine.state().kind == RecordingState::Kind::recording && !deadline.hasExpired(); ++i) {
                const QImage image = c.noisy ? noiseFrames[i % 2] : desktop(c.size, i);
                streams.lastStream()->deliver(screenSample(image, i), CaptureStreamOutput::Type::screen);
                engine.writerQueue().sync([] {});
                QCoreApplication::processEvents();
            }
            ASSERT_TRUE(waitFor([&] { return engine.state().kind == RecordingState::Kind::failed; }, 20000))
                << int(engine.state().kind);
        }
        const QString message = engine.state().message;
        if (!c.kept) {
            EXPECT_EQ(message, "Could not write the file: File too large. Nothing that was recorded could be kept.");
            EXPECT_FALSE(QFileInfo::exists(path));
            continue;
        }
        EXPECT_EQ(message,
            "Could not write the file: File too large. What was recorded before the error is kept in “Limited.mp4”.");
        ASSERT_TRUE(QFileInfo::exists(path));
        EXPECT_LE(QFileInfo(path).size(), qint64(c.room));
        // Every picture in it plays.
        EXPECT_EQ(MediaProbe::playerErrors(path).toStdString(), "");
        const MediaProbe probe = MediaProbe::read(path);
        ASSERT_TRUE(probe.error.isEmpty()) << probe.error.toStdString();
        ASSERT_TRUE(probe.first(true));
        EXPECT_GT(probe.first(true)->decodedFrames, 0);
        EXPECT_EQ(probe.first(true)->decodeErrors, 0);
    }
}
