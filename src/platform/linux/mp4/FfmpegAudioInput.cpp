/*
 * Encodes one AAC track. open() configures the encoder for planar float at the settings' rate and
 * layout, and allocates one reusable frame of the encoder's frame size. On the encoder thread each
 * buffer is converted to interleaved float at that rate and placed on an AudioTimeline at its own
 * time in samples. It is then cut into frames whose pts is the timeline's read position. drain()
 * flushes a partial last frame and then the encoder.
 */
#include "platform/linux/mp4/FfmpegAudioInput.h"

#include "base/AppError.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>

FfmpegAudioInput::FfmpegAudioInput(AudioSettings settings)
    : FfmpegInput(MediaType::audio, queueCapacity)
    , m_settings(settings)
    , m_timeline(settings.channelCount, qint64(std::lround(holdbackSeconds * settings.sampleRate)))
{
}

void FfmpegAudioInput::open(FfmpegMuxer& muxer)
{
    m_muxer = &muxer;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        throw AppError(QStringLiteral("The AAC encoder is not available"));
    m_codec.reset(avcodec_alloc_context3(codec));
    m_codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_codec->sample_rate = m_settings.sampleRate;
    av_channel_layout_default(&m_codec->ch_layout, m_settings.channelCount);
    m_codec->bit_rate = m_settings.bitRate;
    m_codec->time_base = { 1, m_settings.sampleRate };
    if (muxer.needsGlobalHeader())
        m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    openEncoderStream(muxer, codec, QStringLiteral("AAC"), QStringLiteral("audio"));

    m_frame.reset(av_frame_alloc());
    m_frame->format = AV_SAMPLE_FMT_FLTP;
    m_frame->sample_rate = m_settings.sampleRate;
    av_channel_layout_copy(&m_frame->ch_layout, &m_codec->ch_layout);
    // The encoder sets frame_size when it opens, so the frame can only be sized after
    // openEncoderStream().
    m_frame->nb_samples = m_codec->frame_size;
    if (av_frame_get_buffer(m_frame.get(), 0) < 0)
        throw AppError(QStringLiteral("Out of memory for the audio frame"));
}

const float* FfmpegAudioInput::convert(const AudioBuffer& audio, qint64& frameCount)
{
    frameCount = audio.frameCount();
    if (audio.sampleRate == m_settings.sampleRate && audio.channelCount == m_settings.channelCount)
        return audio.samples.data();

    // One resampler is kept per source rate and channel count and reused for later buffers of that
    // format.
    ffmpeg::SwrPtr& resampler = m_resamplers[{ audio.sampleRate, audio.channelCount }];
    if (!resampler) {
        AVChannelLayout in {};
        AVChannelLayout out {};
        av_channel_layout_default(&in, audio.channelCount);
        av_channel_layout_default(&out, m_settings.channelCount);
        SwrContext* swr = nullptr;
        if (swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_FLT, m_settings.sampleRate, &in, AV_SAMPLE_FMT_FLT,
                audio.sampleRate, 0, nullptr)
                < 0
            || swr_init(swr) < 0) {
            swr_free(&swr);
            return nullptr;
        }
        resampler.reset(swr);
    }
    // swr_get_out_samples bounds the output this input can produce together with what the
    // resampler still holds. The vector is sized for that many frames of every output channel.
    const int capacity = int(swr_get_out_samples(resampler.get(), int(frameCount)));
    m_converted.resize(size_t(std::max(capacity, 0)) * m_settings.channelCount);
    uint8_t* output = reinterpret_cast<uint8_t*>(m_converted.data());
    const uint8_t* input = reinterpret_cast<const uint8_t*>(audio.samples.data());
    const int converted = swr_convert(resampler.get(), &output, capacity, &input, int(frameCount));
    if (converted < 0)
        return nullptr;
    // The resampler may hold frames back, so fewer frames than went in can come out.
    frameCount = converted;
    return m_converted.data();
}

void FfmpegAudioInput::encode(const SampleBuffer& sample, MediaTime time, ffmpeg::FramePtr)
{
    qint64 frameCount = 0;
    const float* samples = convert(*sample.audio, frameCount);
    if (!samples) {
        fail(QStringLiteral("Could not convert the audio"));
        return;
    }
    // The presentation time becomes a sample index at the track's rate, and the timeline places
    // the samples there.
    m_timeline.add(time.convertedTo(m_settings.sampleRate).value, samples, frameCount);
    encodeReady(false);
}

void FfmpegAudioInput::drain()
{
    encodeReady(true);
    send(nullptr);
}

void FfmpegAudioInput::encodeReady(bool final)
{
    const int frameSize = m_codec->frame_size;
    for (;;) {
        const qint64 available = m_timeline.available(final);
        // A full frame is needed, except at the end, where any remainder still makes one frame.
        // For example, with 1024-sample frames and 300 samples left, a final call sends one padded
        // frame; the next pass sees 0 and returns.
        if (available < frameSize && !(final && available > 0))
            return;
        if (av_frame_make_writable(m_frame.get()) < 0) {
            fail(QStringLiteral("Out of memory for the audio frame"));
            return;
        }
        m_frame->pts = m_timeline.readPosition();
        // A short last frame is filled with silence.
        m_timeline.take(reinterpret_cast<float* const*>(m_frame->data), frameSize);
        send(m_frame.get());
        if (hasFailed())
            return;
    }
}
