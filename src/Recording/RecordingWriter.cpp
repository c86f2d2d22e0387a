/*
 * Implements the recording writer on its serial queue. begin, finish, discard and reset wait for
 * the queue, while frames and audio samples are queued and run later through guarded, so any
 * exception becomes a recorded failure. Frames set the shared zero and go straight to the video
 * adaptor. Audio first collects in a pending list sorted by time, and once zero is known it is
 * re-based and appended in batches. The first failure is kept and reported once, with the
 * generation begin was given, and every later write is dropped.
 */
#include "Recording/RecordingWriter.h"

#include "base/AppError.h"

#include <algorithm>

namespace {

// A copy of an audio sample with one timing entry: its own duration at a new time.
std::optional<SampleBuffer> copyWithTiming(const SampleBuffer& buffer, MediaTime presentationTime)
{
    // A buffer that is not audio, or an invalid time, yields nothing; flushPendingAudio then skips
    // the item without treating it as a refusal.
    if (!buffer.audio || !presentationTime.isValid())
        return std::nullopt;
    SampleBuffer copy = buffer;
    copy.presentationTime = presentationTime;
    copy.duration = buffer.duration;
    return copy;
}

} // namespace

RecordingWriter::RecordingWriter(Callbacks callbacks)
    : m_callbacks(std::move(callbacks))
{
}

RecordingWriter::~RecordingWriter()
{
    // Waiting for the queue lets already queued appends run before the members go away; an
    // unfinished file is cancelled, never completed.
    m_queue.sync([this] {
        if (m_writer && m_writer->status() == AssetWriter::Status::writing)
            m_writer->cancelWriting();
    });
}

void RecordingWriter::begin(Tracks tracks, quint64 generation)
{
    // Capturing by reference is fine because sync returns only after the lambda has run.
    m_queue.sync([&] {
        m_writer = std::move(tracks.writer);
        m_videoInput = std::move(tracks.videoInput);
        m_videoAdaptor = std::move(tracks.videoAdaptor);
        m_audioInput = std::move(tracks.audioInput);
        m_sessionStarted = false;
        // Zero and failure start afresh, so a new recording never inherits the last one's time
        // base or its stopped state.
        m_zeroPTS.reset();
        m_writeFailure.reset();
        m_generation = generation;
    });
}

void RecordingWriter::appendVideoFrame(const QImage& pixelBuffer, MediaTime presentationTimeStamp, MediaTime duration)
{
    m_queue.async([this, pixelBuffer, presentationTimeStamp, duration] {
        guarded([&] { writeVideoFrame(pixelBuffer, presentationTimeStamp, duration); });
    });
}

void RecordingWriter::appendAudioSample(const SampleBuffer& buffer, MediaTime presentationTimeStamp)
{
    m_queue.async(
        [this, buffer, presentationTimeStamp] { guarded([&] { writeAudioSample(buffer, presentationTimeStamp); }); });
}

std::optional<QString> RecordingWriter::finish()
{
    std::optional<QString> failure;
    m_queue.sync([this, &failure] {
        guarded([this] {
            // With no frame ever written, the earliest waiting audio becomes zero so that it still
            // reaches the file.
            takeZeroFromAudioIfNeeded();
            flushPendingAudio();
            if (m_videoInput)
                m_videoInput->markAsFinished();
            if (m_audioInput)
                m_audioInput->markAsFinished();
            // A writer that never started writing, because no sample came, is left as it is and
            // reports no failure.
            if (m_writer && m_writer->status() == AssetWriter::Status::writing) {
                m_writer->finishWriting();
                if (m_writer->status() != AssetWriter::Status::completed) {
                    const QString reason = m_writer->errorDescription();
                    noteWriteFailure(reason.isEmpty() ? QStringLiteral("Could not finish the file") : reason);
                }
            }
        });
        // Read after guarded, so a throw during finishing is also returned.
        failure = m_writeFailure;
    });
    return failure;
}

void RecordingWriter::discard()
{
    m_queue.sync([this] {
        guarded([this] {
            if (m_writer && m_writer->status() == AssetWriter::Status::writing)
                m_writer->cancelWriting();
        });
        // Cleared outside guarded, so waiting audio is dropped even if cancelling throws.
        m_pendingAudio.clear();
    });
}

void RecordingWriter::reset()
{
    m_queue.sync([this] {
        m_writer.reset();
        m_videoInput.reset();
        m_videoAdaptor.reset();
        m_audioInput.reset();
        m_sessionStarted = false;
    });
}

template <typename Work> void RecordingWriter::guarded(Work&& work)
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

void RecordingWriter::noteWriteFailure(const QString& reason)
{
    // The first reason wins. Without a writer (before begin, or after reset) nothing is recorded
    // or reported.
    if (m_writeFailure || !m_writer)
        return;
    m_writeFailure = reason;
    if (m_callbacks.writeFailed)
        m_callbacks.writeFailed(m_generation);
}

void RecordingWriter::checkWriterAfterRefusal()
{
    if (!m_writer)
        return;
    if (m_writer->status() == AssetWriter::Status::failed || !m_writer->errorDescription().isEmpty()) {
        const QString reason = m_writer->errorDescription();
        noteWriteFailure(reason.isEmpty() ? QStringLiteral("Could not write the file") : reason);
    }
}

void RecordingWriter::startSessionIfNeeded()
{
    if (!m_writer || m_sessionStarted)
        return;
    // Set before startWriting, so a writer that fails to start is not retried on every later
    // sample.
    m_sessionStarted = true;
    if (!m_writer->startWriting()) {
        const QString reason = m_writer->errorDescription();
        noteWriteFailure(reason.isEmpty() ? QStringLiteral("Could not create the file") : reason);
        return;
    }
    // The session starts at zero because every timestamp appended is re-based on m_zeroPTS.
    m_writer->startSession(MediaTime::zero());
}

void RecordingWriter::writeVideoFrame(const QImage& pixelBuffer, MediaTime presentationTimeStamp, MediaTime duration)
{
    startSessionIfNeeded();
    if (!m_videoAdaptor || m_writeFailure)
        return;
    if (!m_zeroPTS) {
        // For example, a first frame at 10.0 s makes zero 10.0, so a frame at 10.5 s is written at
        // 0.5 s.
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
    if (!m_videoAdaptor->append(pixelBuffer, presentationTimeStamp - *m_zeroPTS, duration)) {
        // A frame the input refused is not in the file, so it is not counted.
        checkWriterAfterRefusal();
        return;
    }
    if (m_callbacks.frameAppended)
        m_callbacks.frameAppended();
}

void RecordingWriter::writeAudioSample(const SampleBuffer& buffer, MediaTime presentationTimeStamp)
{
    startSessionIfNeeded();
    m_pendingAudio.push_back({ presentationTimeStamp, buffer });
    // Stable, so samples with equal times keep their arrival order.
    std::stable_sort(m_pendingAudio.begin(), m_pendingAudio.end(),
        [](const OrderedAudioItem& a, const OrderedAudioItem& b) { return a.pts < b.pts; });
    // Without a frame, audio waits until 480 items are pending.
    if (!m_zeroPTS && int(m_pendingAudio.size()) >= maxAudioBeforeFirstFrame)
        takeZeroFromAudioIfNeeded();
    // Once zero is known, up to 23 items wait to be reordered before a batch is written.
    if (m_zeroPTS && int(m_pendingAudio.size()) >= maxPendingAudio)
        flushPendingAudio();
}

void RecordingWriter::takeZeroFromAudioIfNeeded()
{
    if (!m_zeroPTS && !m_pendingAudio.empty())
        m_zeroPTS = m_pendingAudio.front().pts;
}

void RecordingWriter::flushPendingAudio()
{
    // With no audio track, or after a failure, waiting items are dropped rather than kept forever.
    if (!m_audioInput || m_writeFailure) {
        m_pendingAudio.clear();
        return;
    }
    // Until the first frame sets zero, the items wait (bounded by writeAudioSample).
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
        // A refused sample ends the batch only once the writer has failed; otherwise the next item
        // is tried.
        if (copy && !m_audioInput->append(*copy)) {
            checkWriterAfterRefusal();
            if (m_writeFailure)
                break;
        }
    }
    // Items a busy input left behind are dropped: a real-time track cannot wait for them.
    m_pendingAudio.clear();
}
