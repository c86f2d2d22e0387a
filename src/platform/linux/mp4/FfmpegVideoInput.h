#pragma once

#include "platform/linux/mp4/FfmpegInput.h"

#include <deque>
#include <mutex>
#include <vector>

// H.264 through libx264, tuned for recording in real time. BGRA frames are converted (and
// scaled when their size differs) to YUV 4:2:0 as they are appended and encoded on the
// input's thread; a key frame at least every second starts a new fragment of the file.
class FfmpegVideoInput : public FfmpegInput {
public:
    static constexpr const char* preset = "ultrafast";
    static constexpr int timescale = 90000;
    // Converted frames waiting for the encoder: at most this many, and no more than
    // queueBudgetBytes together (but always two), so a stalled encoder skips frames rather
    // than piling up memory.
    static constexpr size_t queueCapacity = 16;
    static constexpr qint64 queueBudgetBytes = qint64(12) << 20;
    static size_t queueCapacityFor(const VideoSettings& settings);

    explicit FfmpegVideoInput(VideoSettings settings);

    void open(FfmpegMuxer& muxer) override;
    // The encoded size: 4:2:0 needs even sides, so an odd side grows by one pixel.
    int encodedWidth() const { return (m_settings.width + 1) & ~1; }
    int encodedHeight() const { return (m_settings.height + 1) & ~1; }

protected:
    bool prepare(const SampleBuffer& sample, ffmpeg::FramePtr& frame) override;
    void encode(const SampleBuffer& sample, MediaTime time, ffmpeg::FramePtr prepared) override;
    void receivePacket(AVPacket& packet) override;
    void drain() override;

private:
    // Frames made when the track opens, so the first ones cost no fresh memory.
    static constexpr int warmFrames = 3;
    // The rate the encoder's rate control assumes; also how long a frame that does not say lasts.
    static constexpr int nominalFramesPerSecond = 30;

    bool prepareConversion(const QSize& source);
    bool convert(const QImage& image, AVFrame* target);
    ffmpeg::FramePtr makeFrame() const;
    // A converted frame's buffer: a spare one the encoder is done with, or a new one.
    ffmpeg::FramePtr takeFrame();
    void recycle(ffmpeg::FramePtr frame);

    VideoSettings m_settings;
    std::mutex m_conversionMutex; // the conversion runs on whichever thread appends
    ffmpeg::SwsPtr m_sws;
    QSize m_swsSource;
    ffmpeg::FramePtr m_source;
    std::mutex m_spareMutex;
    std::vector<ffmpeg::FramePtr> m_spareFrames;
    qint64 m_lastPts = -1;
    qint64 m_lastKeyPts = -1;
    qint64 m_lastDelta = timescale / nominalFramesPerSecond;
    qint64 m_lastDuration = timescale / nominalFramesPerSecond; // the last frame's own, as its source said
    std::deque<qint64> m_sentPts; // to give each packet its duration up to the next frame
    ffmpeg::PacketPtr m_heldPacket; // a packet whose next frame the encoder has not been given yet
};
