#pragma once

#include "platform/AssetWriterInput.h"
#include "platform/linux/mp4/FfmpegHandles.h"
#include "platform/linux/mp4/FfmpegMuxer.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// One track of the FFmpeg writer: appends queue up to a fixed number of samples, and an
// encoder thread of the track's own turns them into packets. A real-time input reports
// not ready when its queue is full, so a slow encoder costs skipped samples, not memory.
class FfmpegInput : public AssetWriterInput {
public:
    FfmpegInput(MediaType type, size_t capacity);
    ~FfmpegInput() override;

    MediaType mediaType() const override { return m_type; }
    void setExpectsMediaDataInRealTime(bool realTime) override { m_realTime = realTime; }
    bool expectsMediaDataInRealTime() const override { return m_realTime; }
    bool isReadyForMoreMediaData() const override;
    bool append(const SampleBuffer& sample) override;
    void markAsFinished() override;

    // The writer's side. open() adds the track's stream before the file header is written;
    // throws AppError when the encoder cannot be made.
    virtual void open(FfmpegMuxer& muxer) = 0;
    void begin(MediaTime sessionStart);
    // Encodes what is queued, drains the encoder and ends the thread.
    void finish();
    // Ends the thread, dropping what is queued.
    void abort();
    bool hasFailed() const { return m_failed; }
    QString failure() const;

protected:
    // On the appending thread, before the sample is queued: a track may turn the sample into
    // the frame its encoder takes, so that the queue holds the frame rather than the sample
    // (a screen frame's pixels then go back to the capture's pool at once). Leaving `frame`
    // null queues the sample itself. False drops the sample; the track has failed.
    virtual bool prepare(const SampleBuffer& sample, ffmpeg::FramePtr& frame);
    // On the encoder thread; `time` is relative to the session start, `prepared` is what
    // prepare() made of the sample (then the sample holds only its times).
    virtual void encode(const SampleBuffer& sample, MediaTime time, ffmpeg::FramePtr prepared) = 0;
    // After the last sample: empties the encoder into the file.
    virtual void drain() { send(nullptr); }
    void fail(const QString& description);
    // Opens m_codec (already configured) and adds its stream to the file; `encoderName` and
    // `trackName` go into the error texts ("H.264", "video").
    void openEncoderStream(
        FfmpegMuxer& muxer, const AVCodec* codec, const QString& encoderName, const QString& trackName);
    // Hands a frame (null: the end) to the encoder and passes on every packet it gives back.
    void send(AVFrame* frame);
    // A packet from the encoder, in the codec's time base: written at once, unless a track
    // keeps it (by taking its reference) to write later.
    virtual void receivePacket(AVPacket& packet);
    // Into the file; a packet that cannot be written fails the track.
    void writePacket(AVPacket& packet);
    // How many samples the queue holds at most.
    size_t capacity() const { return m_capacity; }
    FfmpegMuxer* m_muxer = nullptr;
    ffmpeg::CodecContextPtr m_codec;
    AVStream* m_stream = nullptr;

private:
    struct Job {
        SampleBuffer sample;
        MediaTime time;
        ffmpeg::FramePtr prepared;
    };
    void run();

    const MediaType m_type;
    const size_t m_capacity;
    std::atomic<bool> m_realTime { false };
    std::atomic<bool> m_running { false };
    std::atomic<bool> m_failed { false };
    MediaTime m_sessionStart = MediaTime::zero();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    bool m_finishing = false;
    bool m_aborting = false;
    QString m_failure;
    QString m_encoderName;
    ffmpeg::PacketPtr m_packet;
    std::thread m_thread;
};
