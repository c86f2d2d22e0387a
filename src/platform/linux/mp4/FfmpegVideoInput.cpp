#include "platform/linux/mp4/FfmpegVideoInput.h"

#include "base/AppError.h"

#include <QThread>

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>

size_t FfmpegVideoInput::queueCapacityFor(const VideoSettings& settings)
{
    // A 4:2:0 frame takes a byte and a half a pixel.
    const qint64 frameBytes = std::max<qint64>(1, qint64(settings.width + 1) * qint64(settings.height + 1) * 3 / 2);
    return std::clamp<size_t>(size_t(queueBudgetBytes / frameBytes), 2, queueCapacity);
}

FfmpegVideoInput::FfmpegVideoInput(VideoSettings settings)
    : FfmpegInput(MediaType::video, queueCapacityFor(settings))
    , m_settings(settings)
{
}

void FfmpegVideoInput::open(FfmpegMuxer& muxer)
{
    m_muxer = &muxer;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        throw AppError(QStringLiteral("The H.264 encoder is not available"));
    m_codec.reset(avcodec_alloc_context3(codec));
    m_codec->width = encodedWidth();
    m_codec->height = encodedHeight();
    m_codec->pix_fmt = AV_PIX_FMT_YUV420P;
    m_codec->color_range = AVCOL_RANGE_MPEG;
    m_codec->colorspace = AVCOL_SPC_BT709;
    m_codec->color_primaries = AVCOL_PRI_BT709;
    m_codec->color_trc = AVCOL_TRC_BT709;
    m_codec->time_base = { 1, timescale };
    // Frames come at the stream's pace; the rate only guides rate control.
    m_codec->framerate = { nominalFramesPerSecond, 1 };
    // Key frames are forced by time below; x264's own interval is only a backstop.
    m_codec->gop_size = 600;
    m_codec->max_b_frames = 0;
    // libx264 would start 1.5 frame threads per core (12 here), each holding frames and
    // waiting on its neighbour's rows: at 1080p60 that stalled the input into skipping frames
    // and doubled the memory. Two frame threads beside the conversion keep up with less.
    m_codec->thread_count = 2;
    if (muxer.needsGlobalHeader())
        m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(m_codec->priv_data, "preset", preset, 0);
    av_opt_set(m_codec->priv_data, "forced-idr", "1", 0);
    av_opt_set(m_codec->priv_data, "crf", "23", 0);
    // No look-ahead across frame threads: a frame reaches the file as soon as it is encoded.
    av_opt_set(m_codec->priv_data, "x264-params", "sync-lookahead=0", 0);
    openEncoderStream(muxer, codec, QStringLiteral("H.264"), QStringLiteral("video"));

    m_source.reset(av_frame_alloc());
    // Frames usually come at the track's own size. Setting up the conversion now (its
    // threads and tables) and a few frames' fresh memory keeps that work out of the first
    // frames' way, when they would otherwise pile up behind it.
    prepareConversion(QSize(m_settings.width, m_settings.height));
    for (int i = 0; i < warmFrames; ++i) {
        ffmpeg::FramePtr frame = makeFrame();
        if (!frame)
            throw AppError(QStringLiteral("Out of memory for the video frame"));
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane == 0 ? frame->height : (frame->height + 1) / 2;
            std::memset(frame->data[plane], 0, size_t(frame->linesize[plane]) * size_t(rows));
        }
        m_spareFrames.push_back(std::move(frame));
    }
}

ffmpeg::FramePtr FfmpegVideoInput::makeFrame() const
{
    ffmpeg::FramePtr frame(av_frame_alloc());
    if (!frame)
        return nullptr;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = m_codec->width;
    frame->height = m_codec->height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    return frame;
}

ffmpeg::FramePtr FfmpegVideoInput::takeFrame()
{
    {
        std::lock_guard lock(m_spareMutex);
        while (!m_spareFrames.empty()) {
            ffmpeg::FramePtr frame = std::move(m_spareFrames.back());
            m_spareFrames.pop_back();
            // The encoder may still hold a reference to a frame it was given.
            if (av_frame_is_writable(frame.get()))
                return frame;
        }
    }
    return makeFrame();
}

void FfmpegVideoInput::recycle(ffmpeg::FramePtr frame)
{
    if (!frame)
        return;
    std::lock_guard lock(m_spareMutex);
    if (m_spareFrames.size() < capacity())
        m_spareFrames.push_back(std::move(frame));
}

bool FfmpegVideoInput::prepareConversion(const QSize& source)
{
    if (m_sws && m_swsSource == source)
        return true;
    m_sws.reset(sws_alloc_context());
    SwsContext* sws = m_sws.get();
    av_opt_set_int(sws, "srcw", source.width(), 0);
    av_opt_set_int(sws, "srch", source.height(), 0);
    av_opt_set_int(sws, "src_format", AV_PIX_FMT_BGRA, 0);
    av_opt_set_int(sws, "dstw", m_codec->width, 0);
    av_opt_set_int(sws, "dsth", m_codec->height, 0);
    av_opt_set_int(sws, "dst_format", AV_PIX_FMT_YUV420P, 0);
    // Full-resolution chroma input, filtered down once, takes vectorised paths that the
    // default (chroma averaged while reading) does not: 2.8 ms a 1080p frame instead of 4.9.
    av_opt_set_int(sws, "sws_flags", SWS_BILINEAR | SWS_FULL_CHR_H_INP, 0);
    // Converting a 1080p frame takes several milliseconds on one core; slices spread it.
    av_opt_set_int(sws, "threads", std::clamp(QThread::idealThreadCount() / 2, 1, 4), 0);
    if (sws_init_context(sws, nullptr, nullptr) < 0) {
        m_sws.reset();
        return false;
    }
    // Screens are sRGB, whose primaries are BT.709's; the track says so (see open()), and
    // players of HD video assume it anyway. swscale would use BT.601 otherwise.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(sws, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    m_swsSource = source;
    return true;
}

bool FfmpegVideoInput::prepare(const SampleBuffer& sample, ffmpeg::FramePtr& frame)
{
    // Converting here, on the appending thread, lets the screen frame go at once: the queue
    // then holds frames a third the size, and the capture's pool stays small.
    std::lock_guard lock(m_conversionMutex);
    frame = takeFrame();
    if (!frame) {
        fail(QStringLiteral("Out of memory for the video frame"));
        return false;
    }
    if (!convert(sample.image, frame.get())) {
        frame.reset();
        fail(QStringLiteral("Could not convert a video frame"));
        return false;
    }
    return true;
}

bool FfmpegVideoInput::convert(const QImage& image, AVFrame* target)
{
    if (!prepareConversion(image.size()))
        return false;
    // swscale references its source; one that is not reference-counted it would copy whole
    // first. The image outlives the call, so a buffer that frees nothing will do.
    AVBufferRef* pixels = av_buffer_create(
        const_cast<uint8_t*>(image.constBits()), size_t(image.sizeInBytes()), [](void*, uint8_t*) {}, nullptr,
        AV_BUFFER_FLAG_READONLY);
    if (!pixels)
        return false;
    m_source->buf[0] = pixels;
    m_source->format = AV_PIX_FMT_BGRA;
    m_source->width = image.width();
    m_source->height = image.height();
    m_source->data[0] = pixels->data;
    m_source->linesize[0] = int(image.bytesPerLine());
    const bool converted = sws_scale_frame(m_sws.get(), target, m_source.get()) >= 0;
    av_frame_unref(m_source.get());
    return converted;
}

void FfmpegVideoInput::encode(const SampleBuffer& sample, MediaTime time, ffmpeg::FramePtr prepared)
{
    const qint64 pts = time.convertedTo(timescale).value;
    // H.264 needs strictly rising times; a frame at or before the last one (or before the
    // session) has nowhere to go.
    if (!prepared || pts < 0 || pts <= m_lastPts) {
        recycle(std::move(prepared));
        return;
    }
    if (m_lastPts >= 0)
        m_lastDelta = pts - m_lastPts;
    m_lastPts = pts;
    m_lastDuration = sample.duration.isValid() && sample.duration.value > 0
        ? std::max<qint64>(1, sample.duration.convertedTo(timescale).value)
        : qint64(timescale / nominalFramesPerSecond);
    prepared->pts = pts;
    const bool keyFrame = m_lastKeyPts < 0 || pts - m_lastKeyPts >= timescale;
    prepared->pict_type = keyFrame ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (keyFrame)
        m_lastKeyPts = pts;
    m_sentPts.push_back(pts);
    // A packet kept for want of this frame's time now knows how long it lasts.
    if (m_heldPacket && m_heldPacket->size > 0) {
        m_heldPacket->duration = pts - m_heldPacket->pts;
        writePacket(*m_heldPacket);
        av_packet_unref(m_heldPacket.get());
    }
    if (!hasFailed())
        send(prepared.get());
    recycle(std::move(prepared));
}

void FfmpegVideoInput::receivePacket(AVPacket& packet)
{
    // libx264 gives packets no duration, and the file's last picture, or the last of a
    // fragment the audio cuts, lasts as long as its packet says: a packet lasts until the
    // next frame. That frame has usually gone to the encoder already (frames come out in
    // order, a frame or two behind); when it has not, the packet waits for it.
    while (!m_sentPts.empty() && m_sentPts.front() <= packet.pts)
        m_sentPts.pop_front();
    if (!m_sentPts.empty()) {
        packet.duration = m_sentPts.front() - packet.pts;
        writePacket(packet);
        return;
    }
    if (!m_heldPacket)
        m_heldPacket.reset(av_packet_alloc());
    if (!m_heldPacket) {
        fail(QStringLiteral("Out of memory for the video packet"));
        return;
    }
    av_packet_move_ref(m_heldPacket.get(), &packet);
}

void FfmpegVideoInput::drain()
{
    send(nullptr);
    if (hasFailed() || !m_heldPacket || m_heldPacket->size <= 0)
        return;
    // The last picture is the stream's repeat of the screen at the stop, or its last frame
    // (recorded just before the stop, or when it ended by itself): it lasts a frame, not the
    // gap before it, which on a still screen is up to a second, so the track ends at the stop.
    m_heldPacket->duration = std::min(m_lastDelta, m_lastDuration);
    writePacket(*m_heldPacket);
    av_packet_unref(m_heldPacket.get());
}
