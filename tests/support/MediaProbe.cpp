/*
 * Opens a media file with libavformat, describes each stream from its codec parameters, and then
 * decodes every packet with one decoder per stream. collect drains the decoded frames after each
 * packet and after the final flush. It adds timing, first-channel audio samples, the audio peak,
 * video frame times, centre colours and a reference to the last picture to that stream's entry.
 * The Stream helpers analyse the stored samples afterwards, and playerErrors runs the ffmpeg
 * command-line tool over the same file.
 */
#include "MediaProbe.h"

#include <QProcess>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Per-stream decoding state, indexed like format->streams; context stays null for a stream without
// a usable decoder, and the destructor frees both the context and the held frame.
struct Decoder {
    AVCodecContext* context = nullptr;
    AVFrame* lastVideo = nullptr;
    // Latest end time seen so far, each frame's start plus its duration, in seconds.
    double end = 0;
    bool started = false;
    ~Decoder()
    {
        av_frame_free(&lastVideo);
        avcodec_free_context(&context);
    }
};

// As a player shows it: the frame's own matrix and range, full-range RGB out.
QImage toRgb(const AVFrame* frame)
{
    // The size is the same in and out, so the context only converts the pixel format; point
    // sampling avoids blending neighbouring pixels.
    SwsContext* sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
        frame->height, AV_PIX_FMT_BGRA, SWS_POINT | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!sws)
        return {};
    // The source matrix and range come from the frame (full range when color_range is JPEG), and
    // the output is full range; brightness 0, with contrast and saturation at 1<<16 (1.0 in 16.16
    // fixed point), leaves the picture unchanged.
    sws_setColorspaceDetails(sws, sws_getCoefficients(frame->colorspace), frame->color_range == AVCOL_RANGE_JPEG,
        sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    QImage image(frame->width, frame->height, QImage::Format_RGB32);
    // BGRA bytes in memory match Format_RGB32 on a little-endian machine.
    uint8_t* planes[4] = { image.bits(), nullptr, nullptr, nullptr };
    const int strides[4] = { int(image.bytesPerLine()), 0, 0, 0 };
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(sws);
    return image;
}

// The centre of a 4:2:0 picture in RGB by the BT.709 matrix, limited range: enough to tell
// colours apart, without converting whole pictures.
QRgb centre(const AVFrame* frame)
{
    // Any other pixel format gives 0, which reads as black.
    if (frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P)
        return 0;
    const int x = frame->width / 2;
    const int y = frame->height / 2;
    // Limited-range luma: 16 maps to 0 and 235 to about 255, since 1.164 × 219 ≈ 255.
    const double luma = 1.164 * (frame->data[0][y * frame->linesize[0] + x] - 16);
    // In 4:2:0 the chroma planes are half size in both directions, so the sample at (x/2, y/2)
    // covers the centre pixel.
    const double u = frame->data[1][(y / 2) * frame->linesize[1] + x / 2] - 128;
    const double v = frame->data[2][(y / 2) * frame->linesize[2] + x / 2] - 128;
    const auto clamp = [](double c) { return int(std::clamp(c, 0.0, 255.0)); };
    // BT.709 coefficients for limited-range chroma; for example, Y=235 with U=V=128 gives about
    // (255,255,255), which is white.
    return qRgb(clamp(luma + 1.793 * v), clamp(luma - 0.213 * u - 0.533 * v), clamp(luma + 2.112 * u));
}

void collect(AVCodecContext* context, AVFrame* frame, const AVStream* stream, Decoder& decoder, MediaProbe::Stream& out)
{
    // Takes every frame the decoder has ready and stops when it asks for more input or reaches the
    // end.
    while (avcodec_receive_frame(context, frame) >= 0) {
        // best_effort_timestamp is the decoder's estimate of presentation time, which still has a
        // value when a packet carried no pts.
        const int64_t pts = frame->best_effort_timestamp;
        if (pts != AV_NOPTS_VALUE) {
            const double start = pts * av_q2d(stream->time_base);
            // An audio frame without a packet duration gets one from its sample count: 1024
            // samples at 48000 Hz give about 0.0213 s.
            double duration = frame->pkt_duration > 0 ? frame->pkt_duration * av_q2d(stream->time_base) : 0;
            if (duration == 0 && frame->sample_rate > 0)
                duration = double(frame->nb_samples) / frame->sample_rate;
            // startTime is the time of the first frame that comes out of this stream's decoder.
            if (!decoder.started) {
                out.startTime = start;
                decoder.started = true;
            }
            decoder.end = std::max(decoder.end, start + duration);
        }
        // Only planar float audio is read; extended_data[0] is the first channel, so audioSamples
        // keeps that channel alone, while audioPeak covers every channel.
        if (frame->format == AV_SAMPLE_FMT_FLTP) {
            const float* first = reinterpret_cast<const float*>(frame->extended_data[0]);
            out.audioSamples.insert(out.audioSamples.end(), first, first + frame->nb_samples);
            for (int c = 0; c < frame->ch_layout.nb_channels; ++c) {
                const float* samples = reinterpret_cast<const float*>(frame->extended_data[c]);
                for (int i = 0; i < frame->nb_samples; ++i)
                    out.audioPeak = std::max(out.audioPeak, std::abs(samples[i]));
            }
        }
        // Frames are counted even without a timestamp, so decodedFrames can exceed
        // frameTimes.size().
        ++out.decodedFrames;
        if (out.isVideo && pts != AV_NOPTS_VALUE) {
            out.frameTimes.push_back(pts * av_q2d(stream->time_base));
            out.frameCentres.push_back(centre(frame));
        }
        if (out.isVideo) {
            if (!decoder.lastVideo)
                decoder.lastVideo = av_frame_alloc();
            // Unreferencing first drops the previous picture, so only the newest one is held, as a
            // reference rather than a copy.
            av_frame_unref(decoder.lastVideo);
            av_frame_ref(decoder.lastVideo, frame);
        }
        // The same frame is reused for the next receive, so its buffers are released here.
        av_frame_unref(frame);
    }
}

} // namespace

MediaProbe MediaProbe::read(const QString& path)
{
    MediaProbe probe;
    AVFormatContext* format = nullptr;
    // On failure libavformat frees the context and sets it to null, so there is nothing to close.
    if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) < 0) {
        probe.error = QStringLiteral("cannot open");
        return probe;
    }
    // Closes the input on every return below.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> owner(
        format, [](AVFormatContext* f) { avformat_close_input(&f); });
    if (avformat_find_stream_info(format, nullptr) < 0) {
        probe.error = QStringLiteral("no stream info");
        return probe;
    }
    // One decoder per stream, so packet->stream_index indexes both decoders and probe.streams.
    std::vector<Decoder> decoders(format->nb_streams);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* parameters = format->streams[i]->codecpar;
        Stream stream;
        stream.isVideo = parameters->codec_type == AVMEDIA_TYPE_VIDEO;
        stream.isAudio = parameters->codec_type == AVMEDIA_TYPE_AUDIO;
        stream.codec = QString::fromUtf8(avcodec_get_name(parameters->codec_id));
        stream.width = parameters->width;
        stream.height = parameters->height;
        stream.sampleRate = parameters->sample_rate;
        stream.channels = parameters->ch_layout.nb_channels;
        stream.colorSpace = QString::fromUtf8(av_color_space_name(parameters->color_space));
        const AVStream* track = format->streams[i];
        // The track's own duration in its time base, or else the container's duration in
        // AV_TIME_BASE units; when both are unknown, the duration stays 0.
        if (track->duration != AV_NOPTS_VALUE)
            stream.duration = double(track->duration) * av_q2d(track->time_base);
        else if (format->duration != AV_NOPTS_VALUE)
            stream.duration = double(format->duration) / AV_TIME_BASE;
        probe.streams.append(stream);
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        if (!codec)
            continue;
        decoders[i].context = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoders[i].context, parameters);
        // Gives the decoder the stream's time base, the same one that collect uses to turn
        // timestamps into seconds.
        decoders[i].context->pkt_timebase = format->streams[i]->time_base;
        // A decoder that will not open leaves context null, so that stream's packets are skipped
        // and its entry keeps only the parameters.
        if (avcodec_open2(decoders[i].context, codec, nullptr) < 0)
            avcodec_free_context(&decoders[i].context);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    while (av_read_frame(format, packet) >= 0) {
        Decoder& decoder = decoders[size_t(packet->stream_index)];
        if (decoder.context) {
            // A rejected packet is counted, but decoding goes on and frames already buffered are
            // still collected.
            if (avcodec_send_packet(decoder.context, packet) < 0)
                ++probe.streams[packet->stream_index].decodeErrors;
            collect(decoder.context, frame, format->streams[packet->stream_index], decoder,
                probe.streams[packet->stream_index]);
        }
        av_packet_unref(packet);
    }
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (!decoders[i].context)
            continue;
        // A null packet puts the decoder into draining mode, so it hands over the frames it still
        // holds.
        avcodec_send_packet(decoders[i].context, nullptr);
        collect(decoders[i].context, frame, format->streams[i], decoders[i], probe.streams[int(i)]);
        // The span from the first presentation time to the end of the last frame; for example, 50
        // frames at 25 fps starting at 0 give 2.0.
        probe.streams[int(i)].decodedSeconds = decoders[i].end - probe.streams[int(i)].startTime;
        if (decoders[i].lastVideo)
            probe.streams[int(i)].lastFrame = toRgb(decoders[i].lastVideo);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    return probe;
}

QString MediaProbe::playerErrors(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
            QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-") });
    // Waits up to a minute; a tool that fails to start or hangs gives this message instead of its
    // errors.
    if (!ffmpeg.waitForFinished(60000))
        return QStringLiteral("ffmpeg did not run: ") + ffmpeg.errorString();
    // The channels are merged, so everything ffmpeg prints at error level lands here, and empty
    // means it met no error.
    return QString::fromUtf8(ffmpeg.readAll()).trimmed();
}

int MediaProbe::count(bool video) const
{
    int n = 0;
    for (const Stream& s : streams)
        n += video ? s.isVideo : s.isAudio;
    return n;
}

const MediaProbe::Stream* MediaProbe::first(bool video) const
{
    for (const Stream& s : streams) {
        if (video ? s.isVideo : s.isAudio)
            return &s;
    }
    return nullptr;
}

double MediaProbe::Stream::toneAmplitude(double frequency, double from, double to) const
{
    if (sampleRate <= 0)
        return 0;
    // Times are measured from the first sample and become sample indices: 0.5 s to 1.5 s at 48000
    // Hz is samples 24000 to 72000, clamped to the buffer.
    const auto begin = size_t(std::clamp(from * sampleRate, 0.0, double(audioSamples.size())));
    const auto end = size_t(std::clamp(to * sampleRate, 0.0, double(audioSamples.size())));
    if (end <= begin)
        return 0;
    // Goertzel: one bin of a Fourier transform.
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / sampleRate);
    double previous = 0;
    double beforePrevious = 0;
    for (size_t i = begin; i < end; ++i) {
        // Goertzel recurrence: s[n] = x[n] + c·s[n−1] − s[n−2].
        const double current = audioSamples[i] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    // The squared magnitude of the bin, taken from the last two states.
    const double power
        = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    // Scaled by 2/N, so a pure sine of amplitude A at this frequency over whole periods gives
    // about A.
    return 2 * std::sqrt(std::max(power, 0.0)) / double(end - begin);
}

double MediaProbe::Stream::firstSoundAbove(float level) const
{
    for (size_t i = 0; i < audioSamples.size(); ++i) {
        if (std::abs(audioSamples[i]) > level)
            return startTime + double(i) / std::max(1, sampleRate);
    }
    return -1;
}

double MediaProbe::Stream::lastSoundAbove(float level) const
{
    for (size_t i = audioSamples.size(); i > 0; --i) {
        if (std::abs(audioSamples[i - 1]) > level)
            return startTime + double(i) / std::max(1, sampleRate);
    }
    return -1;
}
