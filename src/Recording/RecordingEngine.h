#pragma once

#include "Recording/MicrophoneCapture.h"
#include "Recording/RecordingState.h"

#include "base/BackgroundWork.h"
#include "base/SerialQueue.h"
#include "platform/AssetWriter.h"
#include "platform/AssetWriterFactory.h"
#include "platform/CaptureStreamDelegate.h"
#include "platform/CaptureStreamFactory.h"
#include "platform/PixelBufferAdaptor.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

// Turns one capture stream, and optionally the microphone, into one MPEG-4 file with an
// H.264 track and at most one AAC track. Samples of every source go to one serial writer
// queue, which re-bases both tracks on one zero (the first frame's time, on the clock the
// stream and the sound share) and keeps the audio of both sources in presentation order
// through a small reorder buffer. The published properties change on the GUI thread only.
class RecordingEngine : public QObject, private CaptureStreamOutput, private CaptureStreamDelegate {
    Q_OBJECT
    Q_PROPERTY(RecordingState state READ state NOTIFY stateChanged)
    Q_PROPERTY(double elapsed READ elapsed NOTIFY elapsedChanged)
    Q_PROPERTY(qint64 frameCount READ frameCount NOTIFY frameCountChanged)

public:
    using RecState = RecordingState;
    static constexpr int maxPendingAudio = 24;
    // Audio that comes before the first frame waits for it to know where zero is; this many
    // items (about 5 s) without a frame make the first of them the zero instead.
    static constexpr int maxAudioBeforeFirstFrame = 20 * maxPendingAudio;
    static constexpr int elapsedIntervalMs = 500;

    static RecordingEngine& shared();
    // The shared engine when something has made it, else null; never creates it.
    static RecordingEngine* sharedIfMade();
    RecordingEngine(CaptureStreamFactory& streams, AssetWriterFactory& writers, MicrophoneSource& microphone,
        QObject* parent = nullptr);
    ~RecordingEngine() override;

    RecState state() const { return m_state; }
    double elapsed() const { return m_elapsed; }
    qint64 frameCount() const { return m_frameCount; }

    // Called on the GUI thread. Returns once the stream captures and the microphone start (if
    // any) is under way. Throws the platform's errors, RecordingError, or CancellationError
    // when a recording is already running or starting (nothing is touched then).
    QCoro::Task<void> start(ContentFilter filter, StreamConfiguration configuration, bool includeAudioOutput,
        bool microphoneEnabled, QString fileURL);
    // Finishes the file; does nothing unless recording. Never throws.
    QCoro::Task<void> stop();
    // Discards the recording and its file. Never throws.
    QCoro::Task<void> cancel();
    // Before the process ends: a recording under way is finished (its file closed as stop
    // does), a file being finished is waited for. Never throws.
    QCoro::Task<void> finishForExit();

    MicrophoneCapture& micCapture() { return m_micCapture; }
    // Tests wait on it to see what the queued writer work did.
    SerialQueue& writerQueue() { return m_writerQueue; }

Q_SIGNALS:
    void stateChanged(const RecordingState& state);
    void elapsedChanged(double elapsed);
    void frameCountChanged(qint64 frameCount);

private:
    struct OrderedAudioItem {
        MediaTime pts;
        SampleBuffer buffer;
    };
    enum class Ending { finish, discard };

    // CaptureStreamOutput and CaptureStreamDelegate, on the stream's delivery thread.
    void stream(CaptureStream& stream, const SampleBuffer& sample, CaptureStreamOutput::Type type) override;
    void streamDidStop(CaptureStream& stream, const AppError& error) override;

    void setState(RecState state);
    void setElapsed(double elapsed);
    void startElapsedTimer();
    void stopElapsedTimer();
    void startMicrophone(quint64 generation);
    QCoro::Task<void> handleMicrophoneFailure(QString message, quint64 generation);
    QCoro::Task<void> handleStreamStopped(QString description);
    QCoro::Task<void> handleWriterFailure(quint64 generation);

    // Marks a closing of the recording as under way (a cancel then waits for it); the
    // promise is finished when the closing is done.
    QPromise<void> beginEnding();
    // Stop without the state test: finishing, then finished or failed.
    QCoro::Task<void> runStopSequence();
    // Stops the timer, microphone and stream, then finishes or cancels the writer.
    QCoro::Task<void> endCapture(Ending ending);
    void resetStorage();

    // Writer queue only.
    // Runs one piece of writer work; whatever it throws fails the recording instead of the process.
    // A template so that every frame and sample is not first wrapped in an allocated std::function.
    template <typename Work> void guarded(Work&& work);
    // The file can no longer be written: later samples are dropped, and the GUI thread ends
    // the recording as failed with `reason`, a whole sentence the user is shown.
    void noteWriteFailure(const QString& reason);
    // After an append was refused or an input was not ready: a writer that reports an
    // error has failed.
    void checkWriterAfterRefusal();
    // The last writer step of stop: finishes the file and keeps why it failed, if it did.
    void finishWriter();
    void startWriterSessionIfNeeded();
    void appendVideoFrame(const QImage& pixelBuffer, MediaTime presentationTimeStamp);
    void appendAudioSample(const SampleBuffer& buffer, MediaTime presentationTimeStamp);
    void flushPendingAudio();
    // When the last frame is gone, the first audio item defines zero.
    void takeZeroFromAudioIfNeeded();

    CaptureStreamFactory& m_streams;
    AssetWriterFactory& m_writers;

    // GUI thread.
    RecState m_state;
    double m_elapsed = 0;
    qint64 m_frameCount = 0;
    std::unique_ptr<CaptureStream> m_stream;
    std::optional<QElapsedTimer> m_startedAt;
    QPointer<QTimer> m_elapsedTimer;
    std::optional<QString> m_outputURL;
    bool m_starting = false;
    bool m_cancelRequested = false; // a cancel waits for the closing under way
    quint64 m_generation = 0;
    QFuture<void> m_ending; // runs while a stop, cancel or failure closes the recording
    QFuture<void> m_micStart;
    BackgroundWork m_offMainWork; // blocking steps of start, stop and cancel

    MicrophoneCapture m_micCapture;

    // Writer queue.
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
    quint64 m_writerGeneration = 0; // the recording the writer objects belong to

    // Set by the writer queue during stop, read by the GUI thread once that step is done.
    std::optional<QString> m_finishFailure;

    // Last: destroyed first, running what is queued while everything it touches still exists.
    SerialQueue m_writerQueue { QStringLiteral("com.norvane.recording.writer") };
};
