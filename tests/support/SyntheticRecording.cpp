/*
 * Writes a synthetic MPEG-4 recording by interleaving video frames and 10 ms audio chunks in
 * timestamp order. The writer's inputs are added before startWriting, and the session starts at
 * zero. Each pass of the loop picks whichever track is behind, optionally sleeps until that
 * track's timestamp, builds the sample and appends it. Both inputs are then marked finished before
 * finishWriting, and the final status is returned.
 */
#include "SyntheticRecording.h"

#include "platform/PixelBufferAdaptor.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace SyntheticRecording {

AssetWriter::Status write(AssetWriterFactory& factory, const QString& path, const Options& options)
{
    std::unique_ptr<AssetWriter> writer = factory.makeWriter(path, AssetWriterFactory::FileType::mpeg4);
    auto video = writer->makeVideoInput({ options.size.width(), options.size.height() });
    video->setExpectsMediaDataInRealTime(options.realTime);
    PixelBufferAdaptor adaptor(
        video, { PixelBufferAdaptor::pixelFormat32BGRA, options.size.width(), options.size.height() });
    writer->add(video);
    std::shared_ptr<AssetWriterInput> audio;
    if (options.audio) {
        audio = writer->makeAudioInput({ 2, 48000, 128000 });
        audio->setExpectsMediaDataInRealTime(options.realTime);
        writer->add(audio);
    }
    // If writing cannot start, no session is opened and the failure status is returned at once.
    if (!writer->startWriting())
        return writer->status();
    writer->startSession(MediaTime::zero());

    // 480 frames at 48000 Hz is 10 ms of audio per chunk.
    constexpr int chunk = 480;
    const int fps = options.framesPerSecond;
    QImage frame(options.size, QImage::Format_RGB32);
    QElapsedTimer clock;
    clock.start();
    qint64 frameIndex = 0;
    qint64 audioFrames = 0;
    int secondsReported = 0;
    // A negative duration never ends. The small epsilon keeps rounding in frame/fps from adding
    // one extra sample.
    const auto done = [&](double t) { return options.seconds >= 0 && t >= options.seconds - 1e-9; };
    for (;;) {
        const double videoTime = double(frameIndex) / fps;
        const double audioTime = double(audioFrames) / 48000;
        const bool videoDone = done(videoTime);
        const bool audioDone = !audio || done(audioTime);
        if (videoDone && audioDone)
            break;
        if (options.onSecond) {
            // A second is reported only once both tracks pass it. Video at 1.0 s with audio at
            // 0.99 s reports nothing yet.
            const double reached = audio ? std::min(videoTime, audioTime) : videoTime;
            while (secondsReported + 1 <= reached)
                options.onSecond(++secondsReported);
        }
        // On equal timestamps video goes first. Once audio is done, only video remains.
        const bool nextIsVideo = !videoDone && (audioDone || videoTime <= audioTime);
        const double due = nextIsVideo ? videoTime : audioTime;
        if (options.realTime) {
            const qint64 wait = qint64(due * 1000) - clock.elapsed();
            if (wait > 0)
                QThread::msleep(quint64(wait));
        }
        if (nextIsVideo) {
            if (!options.still.isNull()) {
                frame = options.still.convertToFormat(QImage::Format_RGB32);
            } else {
                frame.fill(QColor(20, 30, 40));
                QPainter painter(&frame);
                // The bar moves 4 pixels per frame and wraps: frame 100 at width 320 starts at x =
                // 400 % 320 = 80.
                painter.fillRect(int(frameIndex * 4) % frame.width(), 0, 16, frame.height(), Qt::yellow);
            }
            // In real time a frame the input cannot take is dropped, but frameIndex still
            // advances, so later timestamps stay on the clock. Offline, every frame is appended.
            if (video->isReadyForMoreMediaData() || !options.realTime)
                adaptor.append(frame.copy(), MediaTime { frameIndex, fps });
            ++frameIndex;
        } else {
            SampleBuffer sample;
            sample.kind = SampleBuffer::Kind::audio;
            sample.presentationTime = { audioFrames, 48000 };
            sample.duration = { chunk, 48000 };
            auto buffer = std::make_shared<AudioBuffer>();
            // Interleaved stereo: left at even indices, right at odd ones.
            buffer->samples.resize(chunk * 2);
            for (int i = 0; i < chunk; ++i) {
                // The phase comes from the absolute sample count, so consecutive chunks join
                // without a click.
                const float value = 0.3f * float(std::sin(2 * M_PI * 440 * double(audioFrames + i) / 48000));
                buffer->samples[size_t(i) * 2] = value;
                buffer->samples[size_t(i) * 2 + 1] = value;
            }
            sample.audio = buffer;
            if (audio->isReadyForMoreMediaData() || !options.realTime)
                audio->append(sample);
            audioFrames += chunk;
        }
    }
    video->markAsFinished();
    if (audio)
        audio->markAsFinished();
    writer->finishWriting();
    return writer->status();
}

} // namespace SyntheticRecording
