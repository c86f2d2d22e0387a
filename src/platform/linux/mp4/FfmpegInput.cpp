/*
 * Runs one track's encoder on its own thread behind a bounded job queue. append() prepares a
 * sample on the caller's thread and queues it, run() pops jobs and hands them to encode(), and
 * finish() or abort() stops the thread. One mutex guards the queue, the finishing and aborting
 * flags, and the failure text. One condition variable wakes both the encoder thread and appenders
 * blocked on a full queue. Nothing is accepted before begin() sets m_running.
 */
#include "platform/linux/mp4/FfmpegInput.h"

#include "base/AppError.h"

#include <pthread.h>

FfmpegInput::FfmpegInput(MediaType type, size_t capacity)
    : m_type(type)
    , m_capacity(capacity)
{
}

FfmpegInput::~FfmpegInput()
{
    abort();
}

bool FfmpegInput::isReadyForMoreMediaData() const
{
    // Read without the lock because both flags are atomic. append() checks them again itself.
    if (!m_running || m_failed)
        return false;
    std::lock_guard lock(m_mutex);
    return !m_finishing && m_jobs.size() < m_capacity;
}

bool FfmpegInput::append(const SampleBuffer& sample)
{
    const bool rightKind = (m_type == MediaType::video) ? !sample.image.isNull() : bool(sample.audio);
    if (!rightKind || !sample.presentationTime.isValid() || !m_running || m_failed)
        return false;
    std::unique_lock lock(m_mutex);
    if (m_finishing)
        return false;
    if (m_jobs.size() >= m_capacity) {
        // A full queue rejects a real-time sample at once. Otherwise the caller blocks until the
        // encoder thread takes a job, or the track aborts or fails.
        if (m_realTime)
            return false;
        m_changed.wait(lock, [this] { return m_jobs.size() < m_capacity || m_aborting || m_failed; });
        if (m_aborting || m_failed)
            return false;
    }
    // The lock is dropped while prepare() runs, so the encoder thread can keep popping jobs
    // meanwhile. Finishing and aborting are checked again before queuing.
    lock.unlock();

    // The job's time is relative to the session start: a sample at 12.5 s in a session begun at 10
    // s is encoded at 2.5 s.
    Job job { {}, sample.presentationTime - m_sessionStart, nullptr };
    if (!prepare(sample, job.prepared))
        return false;
    // With a prepared frame, the job keeps only the sample's kind and times, not its image or
    // audio.
    if (job.prepared) {
        job.sample.kind = sample.kind;
        job.sample.presentationTime = sample.presentationTime;
        job.sample.duration = sample.duration;
    } else {
        job.sample = sample;
    }

    lock.lock();
    if (m_finishing || m_aborting)
        return false;
    m_jobs.push_back(std::move(job));
    lock.unlock();
    m_changed.notify_all();
    return true;
}

bool FfmpegInput::prepare(const SampleBuffer&, ffmpeg::FramePtr&)
{
    return true;
}

void FfmpegInput::markAsFinished()
{
    {
        std::lock_guard lock(m_mutex);
        m_finishing = true;
    }
    m_changed.notify_all();
}

void FfmpegInput::begin(MediaTime sessionStart)
{
    m_sessionStart = sessionStart;
    m_running = true;
    m_thread = std::thread([this] { run(); });
}

void FfmpegInput::finish()
{
    markAsFinished();
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
}

void FfmpegInput::abort()
{
    {
        std::lock_guard lock(m_mutex);
        m_aborting = true;
        m_finishing = true;
        m_jobs.clear();
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
}

QString FfmpegInput::failure() const
{
    std::lock_guard lock(m_mutex);
    return m_failure;
}

void FfmpegInput::fail(const QString& description)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_failure.isEmpty())
            m_failure = description;
    }
    m_failed = true;
    m_changed.notify_all();
}

void FfmpegInput::run()
{
    pthread_setname_np(pthread_self(), m_type == MediaType::video ? "brimlow-h264" : "brimlow-aac");
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_jobs.empty() || m_finishing || m_aborting; });
            // Aborting returns without drain(). Finishing breaks only once the queue is empty.
            if (m_aborting)
                return;
            if (m_jobs.empty())
                break; // finishing, everything encoded
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Wakes an appender waiting for room, now that a job has left the queue.
        m_changed.notify_all();
        if (!m_failed)
            encode(job.sample, job.time, std::move(job.prepared));
    }
    if (!m_failed)
        drain();
}

void FfmpegInput::openEncoderStream(
    FfmpegMuxer& muxer, const AVCodec* codec, const QString& encoderName, const QString& trackName)
{
    const int result = avcodec_open2(m_codec.get(), codec, nullptr);
    if (result < 0)
        throw AppError(QStringLiteral("Could not start the %1 encoder: ").arg(encoderName) + ffmpeg::errorText(result));
    m_encoderName = encoderName;
    m_packet.reset(av_packet_alloc());
    if (!m_packet)
        throw AppError(QStringLiteral("Out of memory for the %1 encoder").arg(encoderName));
    m_stream = muxer.addStream();
    if (!m_stream)
        throw AppError(QStringLiteral("Could not add the %1 track").arg(trackName));
    avcodec_parameters_from_context(m_stream->codecpar, m_codec.get());
    m_stream->time_base = m_codec->time_base;
}

void FfmpegInput::send(AVFrame* frame)
{
    int result = avcodec_send_frame(m_codec.get(), frame);
    if (result < 0) {
        fail(QStringLiteral("The %1 encoder failed: ").arg(m_encoderName) + ffmpeg::errorText(result));
        return;
    }
    while ((result = avcodec_receive_packet(m_codec.get(), m_packet.get())) >= 0) {
        receivePacket(*m_packet);
        av_packet_unref(m_packet.get());
        if (hasFailed())
            return;
    }
    // EAGAIN means the encoder wants more input, and EOF follows the null frame at the end. Any
    // other code fails the track.
    if (result != AVERROR(EAGAIN) && result != AVERROR_EOF)
        fail(QStringLiteral("The %1 encoder failed: ").arg(m_encoderName) + ffmpeg::errorText(result));
}

void FfmpegInput::receivePacket(AVPacket& packet)
{
    writePacket(packet);
}

void FfmpegInput::writePacket(AVPacket& packet)
{
    packet.stream_index = m_stream->index;
    // Packets leave the encoder in the codec's time base and are rescaled to the stream's, which
    // writing the header may have changed.
    av_packet_rescale_ts(&packet, m_codec->time_base, m_stream->time_base);
    if (!m_muxer->write(&packet))
        fail(m_muxer->errorDescription());
}
