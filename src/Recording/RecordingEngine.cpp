#include "Recording/RecordingEngine.h"

#include "Recording/RecordingError.h"

#include "base/SystemLog.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

RecordingEngine* sharedEngine = nullptr;

// A source's own sentence as the middle of one of ours: "The sound server stopped answering"
// becomes "the sound server stopped answering".
QString reasonInSentence(QString description)
{
    while (description.endsWith(QLatin1Char('.')))
        description.chop(1);
    if (description.size() > 1 && description[0].isUpper() && description[1].isLower())
        description[0] = description[0].toLower();
    return description;
}

} // namespace

RecordingEngine& RecordingEngine::shared()
{
    if (!sharedEngine)
        sharedEngine = new RecordingEngine(
            CaptureStreamFactory::system(), AssetWriterFactory::system(), MicrophoneSource::system());
    return *sharedEngine;
}

RecordingEngine* RecordingEngine::sharedIfMade()
{
    return sharedEngine;
}

RecordingEngine::RecordingEngine(
    CaptureStreamFactory& streams, AssetWriterFactory& writers, MicrophoneSource& microphone, QObject* parent)
    : QObject(parent)
    , m_streams(streams)
    , m_writers(writers)
    , m_micCapture(microphone)
    , m_fileWriter(RecordingWriter::Callbacks {
          [this] {
              QMetaObject::invokeMethod(
                  this,
                  [this] {
                      ++m_frameCount;
                      Q_EMIT frameCountChanged(m_frameCount);
                  },
                  Qt::QueuedConnection);
          },
          [this](quint64 generation) {
              QMetaObject::invokeMethod(
                  this, [this, generation] { handleWriterFailure(generation); }, Qt::QueuedConnection);
          },
      })
{
}

RecordingEngine::~RecordingEngine()
{
    m_micStart.waitForFinished();
    // A stop or cancel whose blocking part still runs uses the queues below.
    m_offMainWork.waitForAll();
    // Nothing may reach the writer queue once the members it uses start going away.
    m_micCapture.stop();
    m_micCapture.setOnSample({});
    if (m_stream) {
        try {
            m_stream->stopCapture();
        } catch (const std::exception& error) {
            // The engine goes either way; the stream is released below.
            SystemLog::line(QStringLiteral("Recording stream did not stop cleanly: ") + describeError(error));
        }
    }
    m_stream.reset();
    // The file writer, destroyed first, abandons a file still being written.
}

void RecordingEngine::setState(RecordingState state)
{
    if (m_state == state)
        return;
    m_state = std::move(state);
    // The panel shows it; the log keeps it for whoever looks later.
    if (m_state.kind == RecordingState::Kind::failed)
        SystemLog::line(QStringLiteral("Recording failed: ") + m_state.message);
    Q_EMIT stateChanged(m_state);
}

void RecordingEngine::setElapsed(double elapsed)
{
    if (m_elapsed == elapsed)
        return;
    m_elapsed = elapsed;
    Q_EMIT elapsedChanged(m_elapsed);
}

void RecordingEngine::startElapsedTimer()
{
    stopElapsedTimer();
    m_elapsedTimer = new QTimer(this);
    m_elapsedTimer->setInterval(elapsedIntervalMs);
    connect(m_elapsedTimer, &QTimer::timeout, this, [this] {
        if (m_startedAt && m_state.kind == RecordingState::Kind::recording)
            setElapsed(double(m_startedAt->nsecsElapsed()) / 1e9);
    });
    m_elapsedTimer->start();
}

void RecordingEngine::stopElapsedTimer()
{
    if (m_elapsedTimer) {
        m_elapsedTimer->stop();
        m_elapsedTimer->deleteLater();
    }
    m_elapsedTimer = nullptr;
}

QCoro::Task<void> RecordingEngine::start(ContentFilter filter, StreamConfiguration configuration,
    bool includeAudioOutput, bool microphoneEnabled, QString fileURL)
{
    // A second start while one runs or is on its way is refused without touching anything;
    // callers treat the cancellation as "nothing happened".
    if (m_starting.isRunning() || !m_state.isStartable() || m_ending.isRunning())
        throw CancellationError();
    QPromise<void> starting;
    m_starting = starting.future();
    starting.start();
    // Finished on every way out, so an exit waiting for this start goes on.
    struct StartingFlag {
        QPromise<void>& promise;
        ~StartingFlag() { promise.finish(); }
    } startingFlag { starting };
    const QPointer<RecordingEngine> alive(this);

    const quint64 generation = m_generation + 1;
    const int width = std::max(2, configuration.width);
    const int height = std::max(2, configuration.height);
    std::unique_ptr<CaptureStream> stream;

    co_await m_offMainWork.run([&] {
        // Usually there is nothing to remove; a failure is of no interest either way.
        QFile::remove(fileURL);

        std::unique_ptr<AssetWriter> writer = m_writers.makeWriter(fileURL, AssetWriterFactory::FileType::mpeg4);
        std::shared_ptr<AssetWriterInput> videoInput = writer->makeVideoInput({ width, height });
        videoInput->setExpectsMediaDataInRealTime(true);
        auto adaptor = std::make_unique<PixelBufferAdaptor>(
            videoInput, PixelBufferAdaptor::Attributes { PixelBufferAdaptor::pixelFormat32BGRA, width, height });
        if (!writer->canAdd(*videoInput))
            throw RecordingError(RecordingError::engineDomain, QStringLiteral("Could not add the video track"));
        writer->add(videoInput);

        std::shared_ptr<AssetWriterInput> audioInput;
        if (includeAudioOutput) {
            audioInput = writer->makeAudioInput({ 2, 48000, 128000 });
            audioInput->setExpectsMediaDataInRealTime(true);
            if (writer->canAdd(*audioInput))
                writer->add(audioInput);
            else
                audioInput.reset();
        }

        stream = m_streams.makeStream(filter, configuration, this);
        stream->addStreamOutput(this, CaptureStreamOutput::Type::screen);
        if (includeAudioOutput)
            stream->addStreamOutput(this, CaptureStreamOutput::Type::audio);
        stream->startCapture();

        m_finishFailure.reset();
        m_fileWriter.begin(
            { std::move(writer), std::move(videoInput), std::move(adaptor), std::move(audioInput) }, generation);
    });
    // The engine went away while the stream started (the stream stops with it).
    if (!alive)
        throw CancellationError();

    m_stream = std::move(stream);
    m_outputURL = fileURL;
    m_generation = generation;

    m_soundWanted = (microphoneEnabled ? microphoneSound : 0u)
        | (includeAudioOutput && configuration.capturesAudio ? contentSound : 0u);
    m_soundLost = 0;
    if (!m_soundLoss.isEmpty()) {
        m_soundLoss.clear();
        Q_EMIT soundLossChanged(m_soundLoss);
    }
    m_frameCount = 0;
    Q_EMIT frameCountChanged(m_frameCount);
    m_startedAt.emplace();
    m_startedAt->start();
    setElapsed(0);
    setState(RecordingState::recording());
    startElapsedTimer();

    if (microphoneEnabled) {
        m_micCapture.setOnSample(
            [this](const SampleBuffer& sample) { m_fileWriter.appendAudioSample(sample, sample.presentationTime); });
        m_micCapture.setOnFailure([this, generation = m_generation](const QString& description) {
            QMetaObject::invokeMethod(
                this,
                [this, generation, description] {
                    if (generation == m_generation)
                        noteSoundLoss(microphoneSound, description);
                },
                Qt::QueuedConnection);
        });
        startMicrophone(m_generation);
    }
}

void RecordingEngine::startMicrophone(quint64 generation)
{
    // Opening the device blocks; the pool plays the global queue of user-initiated priority.
    // An earlier recording's start may still be opening it: that one ends first, so the two
    // never open the one session together, and waiting for the newest start waits for all.
    m_micStart = QtConcurrent::run([this, generation, previous = m_micStart]() mutable {
        previous.waitForFinished();
        try {
            const quint64 token = m_micCapture.start();
            QMetaObject::invokeMethod(
                this,
                [this, generation, token] {
                    // Ended while the device opened: nothing may keep recording. The token
                    // leaves alone a session that a later recording has opened since.
                    if (generation != m_generation || m_state.kind != RecordingState::Kind::recording
                        || m_ending.isRunning())
                        m_micCapture.stop(token);
                },
                Qt::QueuedConnection);
        } catch (const std::exception& error) {
            const QString message = QStringLiteral("Could not start the microphone: ") + describeError(error);
            QMetaObject::invokeMethod(
                this, [this, message, generation] { handleMicrophoneFailure(message, generation); },
                Qt::QueuedConnection);
        }
    });
}

QCoro::Task<void> RecordingEngine::handleMicrophoneFailure(QString message, quint64 generation)
{
    // A cancel under way ends this recording itself.
    if (generation != m_generation || m_state.kind != RecordingState::Kind::recording || m_ending.isRunning())
        co_return;
    // The recording lacks what the user asked for: it fails, and the stream and writer are
    // closed and the file discarded, so nothing keeps running with no way to end it.
    setState(RecordingState::failed(message));
    QPromise<void> ending = beginEnding();
    const QPointer<RecordingEngine> alive(this);
    co_await endCapture(Ending::discard);
    if (!alive)
        co_return;
    if (m_outputURL)
        QFile::remove(*m_outputURL);
    resetStorage();
    ending.finish();
    if (m_cancelRequested)
        setState(RecordingState::idle());
}

QCoro::Task<void> RecordingEngine::stop()
{
    // The test and the move to finishing are one step on the GUI thread. A cancel keeps the
    // state at recording while it discards the file: that recording is already ending.
    if (m_state.kind != RecordingState::Kind::recording || m_ending.isRunning())
        co_return;
    co_await runStopSequence();
}

QPromise<void> RecordingEngine::beginEnding()
{
    QPromise<void> ending;
    m_ending = ending.future();
    ending.start();
    m_cancelRequested = false;
    return ending;
}

QCoro::Task<void> RecordingEngine::runStopSequence()
{
    setState(RecordingState::finishing());
    QPromise<void> ending = beginEnding();

    const QPointer<RecordingEngine> alive(this);
    co_await endCapture(Ending::finish);
    if (!alive)
        co_return;

    if (m_cancelRequested) {
        // A cancel came while the file was being finished: the user wants it gone.
        if (m_outputURL)
            QFile::remove(*m_outputURL);
        resetStorage();
        ending.finish();
        setState(RecordingState::idle());
        co_return;
    }
    const std::optional<QString> url = m_outputURL;
    const std::optional<QString> writeFailure = m_finishFailure;
    resetStorage();
    ending.finish();
    if (writeFailure) {
        // The file is fragmented: the writer keeps the fragments that reached it whole before
        // the failure, which play, and the message says where; with none it leaves no file.
        const bool kept = url && QFileInfo(*url).size() > 0;
        if (url && !kept)
            QFile::remove(*url);
        // The writer's own sentence says what went wrong.
        QString message = *writeFailure;
        if (message.endsWith(QLatin1Char('.')))
            message.chop(1);
        if (kept)
            message += QStringLiteral(". What was recorded before the error is kept in “%1”.")
                           .arg(QFileInfo(*url).fileName());
        else
            message += QStringLiteral(". Nothing that was recorded could be kept.");
        setState(RecordingState::failed(message));
    } else if (url && QFile::exists(*url)) {
        setState(RecordingState::finished(*url));
    } else {
        setState(RecordingState::failed(QStringLiteral("Could not write the file (no frames may have been recorded)")));
    }
}

QCoro::Task<void> RecordingEngine::cancel()
{
    if (m_ending.isRunning()) {
        // A stop or failure is closing the recording: let it close, then discard.
        m_cancelRequested = true;
        const QPointer<RecordingEngine> alive(this);
        co_await m_ending;
        if (alive)
            setState(RecordingState::idle());
        co_return;
    }
    QPromise<void> ending = beginEnding();

    const QPointer<RecordingEngine> alive(this);
    co_await endCapture(Ending::discard);
    if (!alive)
        co_return;
    const std::optional<QString> url = m_outputURL;
    // Captures by reference only: g++ 12 destroys a by-value capture of a temporary in a
    // co_await expression twice.
    co_await m_offMainWork.run([&url] {
        if (url)
            QFile::remove(*url);
    });
    if (!alive)
        co_return;
    resetStorage();
    ending.finish();
    setState(RecordingState::idle());
}

QCoro::Task<void> RecordingEngine::finishForExit()
{
    const QPointer<RecordingEngine> alive(this);
    // The recording a start is opening is closed like any other.
    if (m_starting.isRunning())
        co_await m_starting;
    if (!alive)
        co_return;
    if (m_state.kind == RecordingState::Kind::recording)
        co_await stop();
    if (alive && m_ending.isRunning())
        co_await m_ending;
    // A microphone still opening for the recording just closed would outlive it.
    if (alive && m_micStart.isRunning())
        co_await m_micStart;
    if (alive && m_state.kind != RecordingState::Kind::recording)
        m_micCapture.stop();
}

QCoro::Task<void> RecordingEngine::endCapture(Ending ending)
{
    stopElapsedTimer();
    std::unique_ptr<CaptureStream> stream = std::move(m_stream);
    co_await m_offMainWork.run([this, &stream, &ending] {
        try {
            m_micCapture.stop();
        } catch (const std::exception& error) {
            // A microphone that cannot be stopped has nothing more to give either.
            SystemLog::line(QStringLiteral("Microphone did not stop cleanly: ") + describeError(error));
        }
        // Buffers the microphone already handed over reach the writer queue before its last step.
        m_micCapture.queue().sync([] {});
        if (stream) {
            try {
                stream->stopCapture();
            } catch (const std::exception& error) {
                // Already stopped by the system: nothing more will come either way.
                SystemLog::line(QStringLiteral("Recording stream did not stop cleanly: ") + describeError(error));
            }
        }
        if (ending == Ending::finish)
            m_finishFailure = m_fileWriter.finish();
        else
            m_fileWriter.discard();
        stream.reset();
    });
}

void RecordingEngine::resetStorage()
{
    m_fileWriter.reset();
    m_startedAt.reset();
    m_outputURL.reset();
}

void RecordingEngine::streamDidStop(CaptureStream&, const AppError& error)
{
    const QString description = error.localizedDescription();
    QMetaObject::invokeMethod(
        this, [this, description] { handleStreamStopped(description); }, Qt::QueuedConnection);
}

void RecordingEngine::streamDidLoseAudio(CaptureStream&, const AppError& error)
{
    // A stream stops its sound before it is let go, so the news reaches the GUI thread while
    // its recording is still the current one (or already ending, when it is no news).
    const QString description = error.localizedDescription();
    QMetaObject::invokeMethod(
        this, [this, description] { noteSoundLoss(contentSound, description); }, Qt::QueuedConnection);
}

void RecordingEngine::noteSoundLoss(SoundSource source, const QString& description)
{
    // Once the file is being closed, the sound it lacks at its very end is no news.
    if (m_state.kind != RecordingState::Kind::recording || !(m_soundWanted & source))
        return;
    m_soundLost |= source;
    // The pictures go on: ending the recording would cost the user what it already holds.
    const QString reason = reasonInSentence(description);
    if ((m_soundWanted & ~m_soundLost) == 0)
        m_soundLoss = QStringLiteral("Sound stopped: %1. The recording continues without sound.").arg(reason);
    else if (source == microphoneSound)
        m_soundLoss = QStringLiteral("The microphone stopped: %1. The recording continues without it.").arg(reason);
    else
        m_soundLoss
            = QStringLiteral("The sound of the captured content stopped: %1. The recording continues without it.")
                  .arg(reason);
    SystemLog::line(QStringLiteral("Recording goes on: ") + m_soundLoss);
    Q_EMIT soundLossChanged(m_soundLoss);
}

QCoro::Task<void> RecordingEngine::handleStreamStopped(QString description)
{
    // During a cancel the stream is stopped on purpose, and the cancel ends the recording.
    if (m_state.kind != RecordingState::Kind::recording || m_ending.isRunning())
        co_return;
    const QPointer<RecordingEngine> alive(this);
    co_await runStopSequence();
    if (!alive)
        co_return;
    if (m_state.kind != RecordingState::Kind::finished && m_state.kind != RecordingState::Kind::idle)
        setState(RecordingState::failed(QStringLiteral("Recording stopped unexpectedly: ") + description));
}

void RecordingEngine::stream(CaptureStream&, const SampleBuffer& sample, CaptureStreamOutput::Type type)
{
    switch (type) {
    case CaptureStreamOutput::Type::audio:
        m_fileWriter.appendAudioSample(sample, sample.presentationTime);
        break;
    case CaptureStreamOutput::Type::screen:
        if (!sample.isCompleteFrame() || sample.image.isNull())
            return;
        m_fileWriter.appendVideoFrame(sample.image, sample.presentationTime, sample.duration);
        break;
    case CaptureStreamOutput::Type::microphone:
        break;
    }
}

QCoro::Task<void> RecordingEngine::handleWriterFailure(quint64 generation)
{
    // Recording on would only lose more: the stream stops and the file is closed as far as it got.
    // A cancel under way discards the file anyway.
    if (generation != m_generation || m_state.kind != RecordingState::Kind::recording || m_ending.isRunning())
        co_return;
    co_await runStopSequence();
}
