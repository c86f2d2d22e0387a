#pragma once

#include "platform/linux/FfmpegInput.h"

#include <deque>

// H.264 through libx264, tuned for recording in real time. BGRA frames are converted (and
// scaled when their size differs) to YUV 4:2:0 on the input's thread; a key frame at
// least every second starts a new fragment of the file.
class FfmpegVideoInput : public FfmpegInput {
public:
    static constexpr const char* preset = "ultrafast";
    static constexpr int timescale = 90000;
    static constexpr size_t queueCapacity = 16;

    explicit FfmpegVideoInput(VideoSettings settings);

    void open(FfmpegMuxer& muxer) override;
    // The encoded size: 4:2:0 needs even sides, so an odd side grows by one pixel.
    int encodedWidth() const { return (m_settings.width + 1) & ~1; }
    int encodedHeight() const { return (m_settings.height + 1) & ~1; }

protected:
    void encode(const SampleBuffer& sample, MediaTime time) override;
    void drain() override;

private:
    bool prepareConversion(const QSize& source);
    bool convert(const QImage& image);
    void send(AVFrame* frame);

    VideoSettings m_settings;
    ffmpeg::SwsPtr m_sws;
    QSize m_swsSource;
    ffmpeg::FramePtr m_source;
    ffmpeg::FramePtr m_frame;
    ffmpeg::PacketPtr m_packet;
    qint64 m_lastPts = -1;
    qint64 m_lastKeyPts = -1;
    qint64 m_lastDelta = timescale / 30;
    std::deque<qint64> m_sentPts; // to give each packet its duration up to the next frame
};
