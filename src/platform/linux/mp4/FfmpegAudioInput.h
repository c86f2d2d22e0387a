#pragma once

#include "platform/linux/AudioTimeline.h"
#include "platform/linux/mp4/FfmpegInput.h"

#include <map>
#include <utility>

// AAC at the settings' rate and channel count. Buffers of any rate and channel count are
// resampled, laid on the track's timeline at their own times and cut into AAC frames.
class FfmpegAudioInput : public FfmpegInput {
public:
    static constexpr size_t queueCapacity = 256;
    // How long a stretch of the timeline stays open for the other source's buffers.
    static constexpr double holdbackSeconds = 0.3;

    explicit FfmpegAudioInput(AudioSettings settings);

    void open(FfmpegMuxer& muxer) override;

protected:
    void encode(const SampleBuffer& sample, MediaTime time, ffmpeg::FramePtr prepared) override;
    void drain() override;

private:
    // Interleaved float at the track's rate and channel count.
    const float* convert(const AudioBuffer& audio, qint64& frameCount);
    void encodeReady(bool final);

    AudioSettings m_settings;
    AudioTimeline m_timeline;
    ffmpeg::FramePtr m_frame;
    std::map<std::pair<int, int>, ffmpeg::SwrPtr> m_resamplers; // by source rate and channels
    std::vector<float> m_converted;
};
