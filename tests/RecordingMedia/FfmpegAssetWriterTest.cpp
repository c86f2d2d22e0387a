/*
 * Checks the system asset writer end to end. SyntheticRecording writes frames and a tone through
 * AssetWriterFactory::system(), and MediaProbe reads the file back to check codecs, sizes, frame
 * counts, start times and colours. Other cases drive the writer directly: what exists before
 * startWriting, how a bad folder or an encoder that will not open is reported, how a real-time
 * input behaves when it falls behind, and how soon the file becomes playable. The last case runs a
 * separate helper process and kills it mid-recording to see what the file still holds.
 */
#include "support/MediaProbe.h"
#include "support/SyntheticRecording.h"
#include "support/TemporaryHome.h"

#include "base/AppError.h"
#include "platform/AssetWriterFactory.h"
#include "platform/PixelBufferAdaptor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// The tolerance is one frame at 30 a second, about 0.033 s. The 90 frames expected in 3 s below
// match that rate.
constexpr double frameSeconds = 1.0 / 30;

TEST(FfmpegAssetWriterTest, ThreeSecondsOfFramesAndToneReadBackAsH264AndAacFromZero)
{
    TemporaryHome home;
    const QString path = home.file("synthetic.mp4");
    // With default options, the checks below expect a 320x240 picture, 3 s of video and a 48 kHz
    // stereo tone.
    ASSERT_EQ(SyntheticRecording::write(AssetWriterFactory::system(), path, {}), AssetWriter::Status::completed);

    const MediaProbe probe = MediaProbe::read(path);
    ASSERT_TRUE(probe.error.isEmpty()) << qPrintable(probe.error);
    ASSERT_EQ(probe.count(true), 1);
    ASSERT_EQ(probe.count(false), 1);
    const MediaProbe::Stream& video = *probe.first(true);
    const MediaProbe::Stream& audio = *probe.first(false);
    EXPECT_EQ(video.codec, "h264");
    EXPECT_EQ(QSize(video.width, video.height), QSize(320, 240));
    // 3 s at 30 frames a second gives 90 frames, and every one must decode cleanly.
    EXPECT_EQ(video.decodedFrames, 90);
    EXPECT_EQ(video.decodeErrors, 0);
    // Both tracks must start at zero: video within a millisecond, audio within one frame.
    EXPECT_NEAR(video.startTime, 0.0, 1e-3);
    EXPECT_NEAR(video.decodedSeconds, 3.0, frameSeconds);
    EXPECT_EQ(audio.codec, "aac");
    EXPECT_EQ(audio.sampleRate, 48000);
    EXPECT_EQ(audio.channels, 2);
    EXPECT_NEAR(audio.startTime, 0.0, frameSeconds);
    EXPECT_NEAR(audio.decodedSeconds, 3.0, frameSeconds);
}

TEST(FfmpegAssetWriterTest, OddSizesAreEncodedOnePixelLarger)
{
    TemporaryHome home;
    const QString path = home.file("odd.mp4");
    SyntheticRecording::Options options;
    // An odd width and height must each be rounded up to even, so 301x199 is encoded as 302x200,
    // as checked below.
    options.size = { 301, 199 };
    options.seconds = 0.5;
    options.audio = false;
    ASSERT_EQ(SyntheticRecording::write(AssetWriterFactory::system(), path, options), AssetWriter::Status::completed);
    const MediaProbe probe = MediaProbe::read(path);
    ASSERT_EQ(probe.count(true), 1);
    EXPECT_EQ(probe.count(false), 0);
    EXPECT_EQ(QSize(probe.first(true)->width, probe.first(true)->height), QSize(302, 200));
    // 0.5 s at 30 frames a second gives 15 frames.
    EXPECT_EQ(probe.first(true)->decodedFrames, 15);
}

TEST(FfmpegAssetWriterTest, ColoursPlayBackAsRecordedThroughTheMatrixTheTrackDeclares)
{
    // Saturated primaries are where the BT.601 and BT.709 matrices differ most: pure green
    // written with one and shown with the other comes back about 40 levels off.
    const QList<QColor> colours { QColor(0, 255, 0), QColor(255, 0, 0), QColor(0, 0, 255), QColor(128, 128, 128),
        QColor(255, 255, 255), QColor(0, 0, 0) };
    SyntheticRecording::Options options;
    options.size = { 384, 128 };
    options.seconds = 0.5;
    options.audio = false;
    options.still = QImage(options.size, QImage::Format_RGB32);
    // 384 / 6 gives bands 64 pixels wide, one per colour, which fill the width exactly.
    const int band = options.size.width() / int(colours.size());
    for (int i = 0; i < colours.size(); ++i) {
        for (int y = 0; y < options.size.height(); ++y) {
            for (int x = i * band; x < (i + 1) * band; ++x)
                options.still.setPixel(x, y, colours[i].rgb());
        }
    }
    TemporaryHome home;
    const QString path = home.file("colours.mp4");
    ASSERT_EQ(SyntheticRecording::write(AssetWriterFactory::system(), path, options), AssetWriter::Status::completed);

    const MediaProbe probe = MediaProbe::read(path);
    ASSERT_EQ(probe.count(true), 1);
    const MediaProbe::Stream& video = *probe.first(true);
    // The track must declare BT.709. The pixels read back below are only close to what was written
    // if that declaration matches how the writer converted them.
    EXPECT_EQ(video.colorSpace, "bt709");
    ASSERT_EQ(video.lastFrame.size(), options.size);
    for (int i = 0; i < colours.size(); ++i) {
        // This samples the centre of each band, x = i*64 + 32 and y = 64, away from its edges.
        // Each channel may be at most 4 levels off.
        const QColor shown = video.lastFrame.pixelColor(i * band + band / 2, options.size.height() / 2);
        const QColor& written = colours[i];
        EXPECT_NEAR(shown.red(), written.red(), 4) << i;
        EXPECT_NEAR(shown.green(), written.green(), 4) << i;
        EXPECT_NEAR(shown.blue(), written.blue(), 4) << i;
    }
}

TEST(FfmpegAssetWriterTest, NothingIsCreatedBeforeWritingStartsAndAFolderThatCannotTakeItIsToldAtOnce)
{
    TemporaryHome home;
    const QString path = home.file("never.mp4");
    {
        // A writer that is made and given an input, then destroyed without startWriting, must
        // leave no file behind.
        auto writer = AssetWriterFactory::system().makeWriter(path, AssetWriterFactory::FileType::mpeg4);
        writer->add(writer->makeVideoInput({ 64, 64 }));
    }
    EXPECT_FALSE(QFile::exists(path));

    // A save folder set to a file is not a missing folder: the words tell the two apart.
    QFile plainFile(home.file("a file"));
    // This plain file takes the place of a folder in the second bad path.
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    plainFile.close();
    const struct {
        QString path;
        QString says;
    } badFolders[] = {
        { home.file("missing/folder/x.mp4"),
            QStringLiteral("The folder “%1” does not exist").arg(home.file("missing/folder")) },
        { home.file("a file/x.mp4"), QStringLiteral("“%1” is not a folder").arg(home.file("a file")) },
    };
    // Each bad path must make makeWriter throw at once, with the exact message. Getting a writer
    // back counts as a failure.
    for (const auto& bad : badFolders) {
        try {
            AssetWriterFactory::system().makeWriter(bad.path, AssetWriterFactory::FileType::mpeg4);
            ADD_FAILURE() << "made a writer in " << bad.path.toStdString();
        } catch (const AppError& error) {
            EXPECT_EQ(error.localizedDescription(), bad.says);
        }
    }
}

TEST(FfmpegAssetWriterTest, AnEncoderThatCannotOpenFailsStartWritingWithItsReasonAndLeavesNoFile)
{
    TemporaryHome home;
    const QString path = home.file("huge.mp4");
    auto writer = AssetWriterFactory::system().makeWriter(path, AssetWriterFactory::FileType::mpeg4);
    // No H.264 encoder will open at 30000x30000, so startWriting must fail with the encoder's
    // reason and leave no file.
    writer->add(writer->makeVideoInput({ 30000, 30000 }));
    writer->add(writer->makeAudioInput({ 2, 48000, 128000 }));
    EXPECT_FALSE(writer->startWriting());
    EXPECT_EQ(writer->status(), AssetWriter::Status::failed);
    EXPECT_TRUE(writer->errorDescription().startsWith("Could not start the H.264 encoder: "))
        << qPrintable(writer->errorDescription());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(FfmpegAssetWriterTest, ARealTimeInputReportsNotReadyInsteadOfQueueingWithoutBound)
{
    TemporaryHome home;
    auto writer = AssetWriterFactory::system().makeWriter(home.file("busy.mp4"), AssetWriterFactory::FileType::mpeg4);
    auto video = writer->makeVideoInput({ 1920, 1080 });
    // Real-time mode is what lets the input refuse work while it is busy, instead of queueing
    // every frame.
    video->setExpectsMediaDataInRealTime(true);
    writer->add(video);
    ASSERT_TRUE(writer->startWriting());
    writer->startSession(MediaTime::zero());
    // Two frames of noise in turn: each is all new to the encoder, which takes far longer
    // over it than the append does, so the input must refuse rather than hold every frame.
    QImage noise[2] = { QImage(1920, 1080, QImage::Format_RGB32), QImage(1920, 1080, QImage::Format_RGB32) };
    quint32 seed = 1;
    for (QImage& image : noise) {
        auto* pixels = reinterpret_cast<quint32*>(image.bits());
        for (qsizetype i = 0; i < image.sizeInBytes() / 4; ++i) {
            // A linear congruential step fills every pixel, and the two images differ, so the
            // encoder finds nothing to predict between them.
            seed = seed * 1664525u + 1013904223u;
            pixels[i] = seed;
        }
    }
    SampleBuffer sample;
    sample.kind = SampleBuffer::Kind::screen;
    int refused = 0;
    // 200 appends are made as fast as the loop runs, stamped i/600 s. At least one must find the
    // input not ready, and an append made then must return false.
    for (int i = 0; i < 200; ++i) {
        sample.image = noise[i % 2];
        sample.presentationTime = { i, 600 };
        if (!video->isReadyForMoreMediaData()) {
            ++refused;
            EXPECT_FALSE(video->append(sample));
            continue;
        }
        video->append(sample);
    }
    EXPECT_GT(refused, 0);
    // Cancelling ends the test without finishing the file, and the status must then read
    // cancelled.
    writer->cancelWriting();
    EXPECT_EQ(writer->status(), AssetWriter::Status::cancelled);
}

// The first fragment does not wait for half a second of video: a recording that ends
// abruptly after its first few frames (the process killed, the disk pulled) still plays.
TEST(FfmpegAssetWriterTest, TheFirstFramesPlayBeforeTheFirstHalfSecondIsComplete)
{
    TemporaryHome home;
    const QString path = home.file("early.mp4");
    const QSize size(320, 240);
    std::unique_ptr<AssetWriter> writer
        = AssetWriterFactory::system().makeWriter(path, AssetWriterFactory::FileType::mpeg4);
    auto video = writer->makeVideoInput({ size.width(), size.height() });
    // Frames go in through the adaptor as 32-bit BGRA buffers of the track's size.
    PixelBufferAdaptor adaptor(video, { PixelBufferAdaptor::pixelFormat32BGRA, size.width(), size.height() });
    writer->add(video);
    ASSERT_TRUE(writer->startWriting());
    writer->startSession(MediaTime::zero());
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(QColor(200, 40, 40));
    // A tenth of a second: far from the regular first cut.
    for (int i = 0; i < 3; ++i)
        adaptor.append(frame.copy(), MediaTime { i, 30 });

    // What a player would find if the process died now (read from a copy: the writer
    // still holds the file).
    const QString snapshot = home.file("early-snapshot.mp4");
    // Probes a fresh copy of the file and is true once at least one video frame decodes.
    const auto playsNow = [&] {
        QFile::remove(snapshot);
        QFile::copy(path, snapshot);
        const MediaProbe probe = MediaProbe::read(snapshot);
        return probe.error.isEmpty() && probe.first(true) && probe.first(true)->decodedFrames >= 1;
    };
    QElapsedTimer waited;
    waited.start();
    bool plays = false;
    // Polls every 20 ms for up to 5 s. `plays` keeps the last result.
    while (!(plays = playsNow()) && waited.elapsed() < 5000)
        QThread::msleep(20);
    EXPECT_TRUE(plays);
    writer->cancelWriting();
}

TEST(FfmpegAssetWriterTest, ARecordingKilledMidWayStillPlaysUpToItsLastFragment)
{
    TemporaryHome home;
    const QString path = home.file("killed.mp4");
    // The helper is a separately built program, found in the build folder named by the
    // environment. It records in real time into `path`.
    const QString helper = qEnvironmentVariable("BRIMLOW_BINARY_DIR") + "/tests/recording_media_helper";
    ASSERT_TRUE(QFileInfo(helper).isExecutable()) << qPrintable(helper);
    QProcess process;
    process.start(helper, { path });
    ASSERT_TRUE(process.waitForStarted(10000));
    // Killed once four seconds of media went to the writer: the half-second fragments, the
    // encoders' queues and their threads' lag on a loaded machine leave well over two in the file.
    QByteArray said;
    QElapsedTimer waited;
    waited.start();
    // Output is accumulated because a line can arrive split across reads. The loop stops at the 4
    // s report, when the helper exits, or after 60 s.
    while (!said.contains("recorded 4 s") && waited.elapsed() < 60000 && process.state() == QProcess::Running) {
        process.waitForReadyRead(100);
        said += process.readAllStandardOutput();
    }
    ASSERT_TRUE(said.contains("recorded 4 s")) << said.constData();
    ::kill(pid_t(process.processId()), SIGKILL);
    // SIGKILL gives the writer no chance to finish the file, so the exit must be a crash and only
    // what was already written remains.
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);

    const MediaProbe probe = MediaProbe::read(path);
    ASSERT_TRUE(probe.error.isEmpty()) << qPrintable(probe.error);
    ASSERT_NE(probe.first(true), nullptr);
    ASSERT_NE(probe.first(false), nullptr);
    // Of the 4 s handed to the writer, at least 2 s of each track must still decode, with no video
    // decode errors.
    EXPECT_GE(probe.first(true)->decodedSeconds, 2.0);
    EXPECT_GE(probe.first(false)->decodedSeconds, 2.0);
    EXPECT_EQ(probe.first(true)->decodeErrors, 0);
}

} // namespace
