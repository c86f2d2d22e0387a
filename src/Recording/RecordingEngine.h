#pragma once

#include "Recording/MicrophoneCapture.h"
#include "Recording/RecordingState.h"
#include "Recording/RecordingWriter.h"

#include "base/BackgroundWork.h"
#include "base/SerialQueue.h"
#include "platform/AssetWriterFactory.h"
#include "platform/CaptureStreamDelegate.h"
#include "platform/CaptureStreamFactory.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

// Turns one capture stream, and optionally the microphone, into one MPEG-4 file with an
// H.264 track and at most one AAC track. The engine runs the recording's life on the GUI
// thread (start, stop, cancel, failures, the published properties); samples of every source
// go to its RecordingWriter, which writes the file on its own queue.
class RecordingEngine : public QObject, private CaptureStreamOutput, private CaptureStreamDelegate {
    Q_OBJECT
    Q_PROPERTY(RecordingState state READ state NOTIFY stateChanged)
    Q_PROPERTY(double elapsed READ elapsed NOTIFY elapsedChanged)
    Q_PROPERTY(qint64 frameCount READ frameCount NOTIFY frameCountChanged)

public:
    static constexpr int maxPendingAudio = RecordingWriter::maxPendingAudio;
    static constexpr int maxAudioBeforeFirstFrame = RecordingWriter::maxAudioBeforeFirstFrame;
    static constexpr int elapsedIntervalMs = 500;

    static RecordingEngine& shared();
    // The shared engine when something has made it, else null; never creates it.
    static RecordingEngine* sharedIfMade();
    RecordingEngine(CaptureStreamFactory& streams, AssetWriterFactory& writers, MicrophoneSource& microphone,
        QObject* parent = nullptr);
    ~RecordingEngine() override;

    RecordingState state() const { return m_state; }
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
    // Before the process ends: a start under way is waited for, a recording under way is
    // finished (its file closed as stop does), a closing under way (a stop, a cancel, a
    // failure) is waited for. Never throws.
    QCoro::Task<void> finishForExit();

    MicrophoneCapture& micCapture() { return m_micCapture; }
    // Tests wait on it to see what the queued writer work did.
    SerialQueue& writerQueue() { return m_fileWriter.queue(); }

Q_SIGNALS:
    void stateChanged(const RecordingState& state);
    void elapsedChanged(double elapsed);
    void frameCountChanged(qint64 frameCount);

private:
    enum class Ending { finish, discard };

    // CaptureStreamOutput and CaptureStreamDelegate, on the stream's delivery thread.
    void stream(CaptureStream& stream, const SampleBuffer& sample, CaptureStreamOutput::Type type) override;
    void streamDidStop(CaptureStream& stream, const AppError& error) override;

    void setState(RecordingState state);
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

    CaptureStreamFactory& m_streams;
    AssetWriterFactory& m_writers;

    // GUI thread.
    RecordingState m_state;
    double m_elapsed = 0;
    qint64 m_frameCount = 0;
    std::unique_ptr<CaptureStream> m_stream;
    std::optional<QElapsedTimer> m_startedAt;
    QPointer<QTimer> m_elapsedTimer;
    std::optional<QString> m_outputURL;
    QFuture<void> m_starting; // runs while a start is under way
    bool m_cancelRequested = false; // a cancel waits for the closing under way
    quint64 m_generation = 0;
    QFuture<void> m_ending; // runs while a stop, cancel or failure closes the recording
    QFuture<void> m_micStart; // the newest microphone start; it waits for the ones before it
    BackgroundWork m_offMainWork; // blocking steps of start, stop and cancel

    MicrophoneCapture m_micCapture;

    // Set off the GUI thread during stop, read by the GUI thread once that step is done.
    std::optional<QString> m_finishFailure;

    // Last: destroyed first, running what is queued while everything it touches still exists.
    RecordingWriter m_fileWriter;
};
