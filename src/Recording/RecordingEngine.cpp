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

// A copy of an audio sample with one timing entry: its own duration at a new time.
std::optional<SampleBuffer> copyWithTiming(const SampleBuffer& buffer, MediaTime presentationTime)
{
    if (!buffer.audio || !presentationTime.isValid())
        return std::nullopt;
    SampleBuffer copy = buffer;
    copy.presentationTime = presentationTime;
    copy.duration = buffer.duration;
    return copy;
}

} // namespace

namespace {

RecordingEngine* sharedEngine = nullptr;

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
{
}

RecordingEngine::~RecordingEngine()
{
    m_micStart.waitForFinished();
    // A stop or cancel whose blocking part still runs uses the queues below.
    m_offMainWork.waitForAll();
    // Nothing may reach the writer queue once the members it uses start going away.
    if (m_micCapture.session().isRunning())
        m_micCapture.session().stop();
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
    m_writerQueue.sync([this] {
        if (m_writer && m_writer->status() == AssetWriter::Status::writing)
            m_writer->cancelWriting();
    });
}

// MARK: - Published state

void RecordingEngine::setState(RecState state)
{
    if (m_state == state)
        return;
    m_state = std::move(state);
    // The panel shows it; the log keeps it for whoever looks later.
    if (m_state.kind == RecState::Kind::failed)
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
        if (m_startedAt && m_state.kind == RecState::Kind::recording)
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

// MARK: - Start

QCoro::Task<void> RecordingEngine::start(ContentFilter filter, StreamConfiguration configuration,
    bool includeAudioOutput, bool microphoneEnabled, QString fileURL)
{
    // A second start while one runs or is on its way is refused without touching anything;
    // callers treat the cancellation as "nothing happened".
    if (m_starting || !m_state.isStartable() || m_ending.isRunning())
        throw CancellationError();
    m_starting = true;
    const QPointer<RecordingEngine> alive(this);
    struct StartingFlag {
        const QPointer<RecordingEngine>& engine;
        ~StartingFlag()
        {
            if (engine)
                engine->m_starting = false;
        }
    } startingFlag { alive };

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

        // One writer-queue task, so samples already queued by the running stream see either
        // nothing or the whole new recording.
        m_writerQueue.sync([&] {
            m_writer = std::move(writer);
            m_videoInput = std::move(videoInput);
            m_videoAdaptor = std::move(adaptor);
            m_audioInput = std::move(audioInput);
            m_sessionStarted = false;
            m_zeroPTS.reset();
            m_writeFailure.reset();
            m_finishFailure.reset();
            m_writerGeneration = generation;
        });
    });
    // The engine went away while the stream started (the stream stops with it).
    if (!alive)
        throw CancellationError();

    m_stream = std::move(stream);
    m_outputURL = fileURL;
    m_generation = generation;

    m_frameCount = 0;
    Q_EMIT frameCountChanged(m_frameCount);
    m_startedAt.emplace();
    m_startedAt->start();
    setElapsed(0);
    setState(RecState::recording());
    startElapsedTimer();

    if (microphoneEnabled) {
        m_micCapture.setOnSample([this](const SampleBuffer& sample) {
            const MediaTime time = sample.presentationTime;
            m_writerQueue.async([this, sample, time] { guarded([&] { appendAudioSample(sample, time); }); });
        });
        startMicrophone(m_generation);
    }
}

void RecordingEngine::startMicrophone(quint64 generation)
{
    // Opening the device blocks; the pool plays the global queue of user-initiated priority.
    m_micStart = QtConcurrent::run([this, generation] {
        try {
            m_micCapture.start();
            QMetaObject::invokeMethod(
                this,
                [this, generation] {
                    // Stopped or cancelled while the device opened: nothing may keep recording.
                    if ((generation != m_generation || m_state.kind != RecState::Kind::recording)
                        && m_micCapture.session().isRunning())
                        m_micCapture.session().stop();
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
    if (generation != m_generation || m_state.kind != RecState::Kind::recording)
        co_return;
    // The recording lacks what the user asked for: it fails, and the stream and writer are
    // closed and the file discarded, so nothing keeps running with no way to end it.
    setState(RecState::failed(message));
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
        setState(RecState::idle());
}

// MARK: - Stop, cancel, system stop

QCoro::Task<void> RecordingEngine::stop()
{
    // The test and the move to finishing are one step on the GUI thread.
    if (m_state.kind != RecState::Kind::recording)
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
    setState(RecState::finishing());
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
        setState(RecState::idle());
        co_return;
    }
    const std::optional<QString> url = m_outputURL;
    const std::optional<QString> writeFailure = m_finishFailure;
    resetStorage();
    ending.finish();
    if (writeFailure) {
        // The file is fragmented: what reached it before the failure still plays, so a file
        // with content is kept and the message says where.
        const bool kept = url && QFileInfo(*url).size() > 0;
        if (url && !kept)
            QFile::remove(*url);
        // The writer's own sentence says what went wrong.
        QString message = *writeFailure;
        if (kept) {
            if (message.endsWith(QLatin1Char('.')))
                message.chop(1);
            message += QStringLiteral(". What was recorded before the error is kept in “%1”.")
                           .arg(QFileInfo(*url).fileName());
        }
        setState(RecState::failed(message));
    } else if (url && QFile::exists(*url)) {
        setState(RecState::finished(*url));
    } else {
        setState(RecState::failed(QStringLiteral("Could not write the file (no frames may have been recorded)")));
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
            setState(RecState::idle());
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
    setState(RecState::idle());
}

QCoro::Task<void> RecordingEngine::finishForExit()
{
    const QPointer<RecordingEngine> alive(this);
    if (m_state.kind == RecState::Kind::recording)
        co_await stop();
    if (alive && m_ending.isRunning())
        co_await m_ending;
}

QCoro::Task<void> RecordingEngine::endCapture(Ending ending)
{
    stopElapsedTimer();
    std::unique_ptr<CaptureStream> stream = std::move(m_stream);
    co_await m_offMainWork.run([this, &stream, &ending] {
        MicrophoneSource& microphone = m_micCapture.session();
        try {
            if (microphone.isRunning())
                microphone.stop();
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
        m_writerQueue.sync([this, ending] {
            if (ending == Ending::finish) {
                finishWriter();
            } else {
                guarded([this] {
                    if (m_writer && m_writer->status() == AssetWriter::Status::writing)
                        m_writer->cancelWriting();
                });
                m_pendingAudio.clear();
            }
        });
        stream.reset();
    });
}

void RecordingEngine::finishWriter()
{
    guarded([this] {
        takeZeroFromAudioIfNeeded();
        flushPendingAudio();
        if (m_videoInput)
            m_videoInput->markAsFinished();
        if (m_audioInput)
            m_audioInput->markAsFinished();
        if (m_writer && m_writer->status() == AssetWriter::Status::writing) {
            m_writer->finishWriting();
            if (m_writer->status() != AssetWriter::Status::completed) {
                const QString reason = m_writer->errorDescription();
                noteWriteFailure(reason.isEmpty() ? QStringLiteral("Could not finish the file") : reason);
            }
        }
    });
    m_finishFailure = m_writeFailure;
}

void RecordingEngine::resetStorage()
{
    m_writerQueue.sync([this] {
        m_writer.reset();
        m_videoInput.reset();
        m_videoAdaptor.reset();
        m_audioInput.reset();
        m_sessionStarted = false;
    });
    m_startedAt.reset();
    m_outputURL.reset();
}

void RecordingEngine::streamDidStop(CaptureStream&, const AppError& error)
{
    const QString description = error.localizedDescription();
    QMetaObject::invokeMethod(
        this, [this, description] { handleStreamStopped(description); }, Qt::QueuedConnection);
}

QCoro::Task<void> RecordingEngine::handleStreamStopped(QString description)
{
    if (m_state.kind != RecState::Kind::recording)
        co_return;
    const QPointer<RecordingEngine> alive(this);
    co_await runStopSequence();
    if (!alive)
        co_return;
    if (m_state.kind != RecState::Kind::finished && m_state.kind != RecState::Kind::idle)
        setState(RecState::failed(QStringLiteral("Recording stopped unexpectedly: ") + description));
}

// MARK: - Samples

void RecordingEngine::stream(CaptureStream&, const SampleBuffer& sample, CaptureStreamOutput::Type type)
{
    switch (type) {
    case CaptureStreamOutput::Type::audio: {
        const MediaTime time = sample.presentationTime;
        m_writerQueue.async([this, sample, time] { guarded([&] { appendAudioSample(sample, time); }); });
        break;
    }
    case CaptureStreamOutput::Type::screen: {
        if (!sample.isCompleteFrame() || sample.image.isNull())
            return;
        const MediaTime time = sample.presentationTime;
        m_writerQueue.async([this, image = sample.image, time] { guarded([&] { appendVideoFrame(image, time); }); });
        break;
    }
    case CaptureStreamOutput::Type::microphone:
        break;
    }
}

template <typename Work> void RecordingEngine::guarded(Work&& work)
{
    try {
        work();
    } catch (const AppError& error) {
        noteWriteFailure(error.localizedDescription());
    } catch (const std::exception& error) {
        noteWriteFailure(QStringLiteral("Could not write the file: ") + QString::fromLocal8Bit(error.what()));
    } catch (...) {
        noteWriteFailure(QStringLiteral("Could not write the file"));
    }
}

void RecordingEngine::noteWriteFailure(const QString& reason)
{
    if (m_writeFailure || !m_writer)
        return;
    m_writeFailure = reason;
    const quint64 generation = m_writerGeneration;
    QMetaObject::invokeMethod(
        this, [this, generation] { handleWriterFailure(generation); }, Qt::QueuedConnection);
}

void RecordingEngine::checkWriterAfterRefusal()
{
    if (!m_writer)
        return;
    if (m_writer->status() == AssetWriter::Status::failed || !m_writer->errorDescription().isEmpty()) {
        const QString reason = m_writer->errorDescription();
        noteWriteFailure(reason.isEmpty() ? QStringLiteral("Could not write the file") : reason);
    }
}

QCoro::Task<void> RecordingEngine::handleWriterFailure(quint64 generation)
{
    // Recording on would only lose more: the stream stops and the file is closed as far as it got.
    if (generation != m_generation || m_state.kind != RecState::Kind::recording)
        co_return;
    co_await runStopSequence();
}

void RecordingEngine::startWriterSessionIfNeeded()
{
    if (!m_writer || m_sessionStarted)
        return;
    m_sessionStarted = true;
    if (!m_writer->startWriting()) {
        const QString reason = m_writer->errorDescription();
        noteWriteFailure(reason.isEmpty() ? QStringLiteral("Could not create the file") : reason);
        return;
    }
    m_writer->startSession(MediaTime::zero());
}

void RecordingEngine::appendVideoFrame(const QImage& pixelBuffer, MediaTime presentationTimeStamp)
{
    startWriterSessionIfNeeded();
    if (!m_videoAdaptor || m_writeFailure)
        return;
    if (!m_zeroPTS) {
        m_zeroPTS = presentationTimeStamp;
        // Audio that came before the first frame now knows its place; what lies before
        // zero is trimmed there.
        if (!m_pendingAudio.empty())
            flushPendingAudio();
    }
    if (!m_videoAdaptor->assetWriterInput().isReadyForMoreMediaData()) {
        // A busy input skips the frame; a failed one is never ready again.
        checkWriterAfterRefusal();
        return;
    }
    if (!m_videoAdaptor->append(pixelBuffer, presentationTimeStamp - *m_zeroPTS)) {
        // A frame the input refused is not in the file, so it is not counted.
        checkWriterAfterRefusal();
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            ++m_frameCount;
            Q_EMIT frameCountChanged(m_frameCount);
        },
        Qt::QueuedConnection);
}

void RecordingEngine::appendAudioSample(const SampleBuffer& buffer, MediaTime presentationTimeStamp)
{
    startWriterSessionIfNeeded();
    m_pendingAudio.push_back({ presentationTimeStamp, buffer });
    std::stable_sort(m_pendingAudio.begin(), m_pendingAudio.end(),
        [](const OrderedAudioItem& a, const OrderedAudioItem& b) { return a.pts < b.pts; });
    if (!m_zeroPTS && int(m_pendingAudio.size()) >= maxAudioBeforeFirstFrame)
        takeZeroFromAudioIfNeeded();
    if (m_zeroPTS && int(m_pendingAudio.size()) >= maxPendingAudio)
        flushPendingAudio();
}

void RecordingEngine::takeZeroFromAudioIfNeeded()
{
    if (!m_zeroPTS && !m_pendingAudio.empty())
        m_zeroPTS = m_pendingAudio.front().pts;
}

void RecordingEngine::flushPendingAudio()
{
    if (!m_audioInput || m_writeFailure) {
        m_pendingAudio.clear();
        return;
    }
    // Until the first frame sets zero, the items wait (bounded by appendAudioSample).
    if (!m_zeroPTS)
        return;
    for (const OrderedAudioItem& item : m_pendingAudio) {
        // Sound from before the first frame is not part of the recording. A buffer that
        // straddles zero goes to the writer, which trims the part before it.
        if (item.pts + item.buffer.duration <= *m_zeroPTS)
            continue;
        if (!m_audioInput->isReadyForMoreMediaData()) {
            checkWriterAfterRefusal();
            break;
        }
        std::optional<SampleBuffer> copy = copyWithTiming(item.buffer, item.pts - *m_zeroPTS);
        if (copy && !m_audioInput->append(*copy)) {
            checkWriterAfterRefusal();
            if (m_writeFailure)
                break;
        }
    }
    // Items a busy input left behind are dropped: a real-time track cannot wait for them.
    m_pendingAudio.clear();
}
