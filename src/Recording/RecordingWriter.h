#pragma once

#include "base/SerialQueue.h"
#include "platform/AssetWriter.h"
#include "platform/PixelBufferAdaptor.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The file side of a recording: owns the asset writer and its tracks and does all its work on
// one serial writer queue, which samples of every source reach in the order they come. It
// re-bases both tracks on one zero (the first frame's time, on the clock the stream and the
// sound share) and keeps the audio in presentation order through a small reorder buffer. What
// the GUI thread has to learn it hears through the callbacks, which run on the writer queue.
class RecordingWriter {
public:
    static constexpr int maxPendingAudio = 24;
    // Audio that comes before the first frame waits for it to know where zero is; this many
    // items (about 5 s) without a frame make the first of them the zero instead.
    static constexpr int maxAudioBeforeFirstFrame = 20 * maxPendingAudio;

    struct Tracks {
        std::unique_ptr<AssetWriter> writer;
        std::shared_ptr<AssetWriterInput> videoInput;
        std::unique_ptr<PixelBufferAdaptor> videoAdaptor;
        std::shared_ptr<AssetWriterInput> audioInput; // null without sound
    };
    struct Callbacks {
        // A frame is in the file.
        std::function<void()> frameAppended;
        // The file can no longer be written; later samples are dropped. `generation` is the
        // one given to begin().
        std::function<void(quint64 generation)> writeFailed;
    };

    explicit RecordingWriter(Callbacks callbacks);
    // Runs what is queued; a file still being written is abandoned, not finished.
    ~RecordingWriter();
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // Waits for the queue. One queue task, so samples already queued by a running stream see
    // either nothing or the whole new recording.
    void begin(Tracks tracks, quint64 generation);
    // Any thread; the work is queued. `duration` is the frame's own, as the stream gives it.
    void appendVideoFrame(const QImage& pixelBuffer, MediaTime presentationTimeStamp, MediaTime duration);
    void appendAudioSample(const SampleBuffer& buffer, MediaTime presentationTimeStamp);
    // Waits for the queue: finishes the file and says why it failed, if it did.
    std::optional<QString> finish();
    // Waits for the queue: the file is cancelled and waiting audio dropped.
    void discard();
    // Waits for the queue: lets go of the writer and its tracks.
    void reset();

    // Tests wait on it to see what the queued work did.
    SerialQueue& queue() { return m_queue; }

private:
    struct OrderedAudioItem {
        MediaTime pts;
        SampleBuffer buffer;
    };

    // Everything below runs on the writer queue only.
    // Runs one piece of writer work; whatever it throws fails the recording instead of the process.
    // A template so that every frame and sample is not first wrapped in an allocated std::function.
    template <typename Work> void guarded(Work&& work);
    // The file can no longer be written: later samples are dropped, and the listener hears
    // `reason`, a whole sentence the user is shown, once.
    void noteWriteFailure(const QString& reason);
    // After an append was refused or an input was not ready: a writer that reports an
    // error has failed.
    void checkWriterAfterRefusal();
    void startSessionIfNeeded();
    void writeVideoFrame(const QImage& pixelBuffer, MediaTime presentationTimeStamp, MediaTime duration);
    void writeAudioSample(const SampleBuffer& buffer, MediaTime presentationTimeStamp);
    void flushPendingAudio();
    // When the last frame is gone, the first audio item defines zero.
    void takeZeroFromAudioIfNeeded();

    const Callbacks m_callbacks;

    std::unique_ptr<AssetWriter> m_writer;
    std::shared_ptr<AssetWriterInput> m_videoInput;
    std::unique_ptr<PixelBufferAdaptor> m_videoAdaptor;
    std::shared_ptr<AssetWriterInput> m_audioInput;
    bool m_sessionStarted = false;
    // The time that becomes zero on both tracks, so sound stays in step with the picture
    // however late its first buffer arrives.
    std::optional<MediaTime> m_zeroPTS;
    std::vector<OrderedAudioItem> m_pendingAudio;
    std::optional<QString> m_writeFailure; // why the file stopped being written
    quint64 m_generation = 0; // the recording the writer objects belong to

    // Last: destroyed first, running what is queued while everything it touches still exists.
    SerialQueue m_queue { QStringLiteral("com.norvane.recording.writer") };
};
