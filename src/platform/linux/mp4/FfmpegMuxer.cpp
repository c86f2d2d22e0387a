#include "platform/linux/mp4/FfmpegMuxer.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <unistd.h>

FfmpegMuxer::FfmpegMuxer(QString path)
    : m_path(std::move(path))
{
    AVFormatContext* context = nullptr;
    avformat_alloc_output_context2(&context, nullptr, "mp4", m_path.toUtf8().constData());
    m_context.reset(context);
}

AVStream* FfmpegMuxer::addStream()
{
    return m_context ? avformat_new_stream(m_context.get(), nullptr) : nullptr;
}

bool FfmpegMuxer::needsGlobalHeader() const
{
    return m_context && (m_context->oformat->flags & AVFMT_GLOBALHEADER);
}

bool FfmpegMuxer::open()
{
    std::lock_guard lock(m_mutex);
    if (!m_context) {
        m_error = QStringLiteral("The MPEG-4 writer is not available");
        return false;
    }
    int result = avio_open(&m_context->pb, m_path.toUtf8().constData(), AVIO_FLAG_WRITE);
    if (result < 0) {
        m_error = QStringLiteral("Could not create the file: ") + ffmpeg::errorText(result);
        return false;
    }
    AVDictionary* options = nullptr;
    // Fragments keep what was recorded when the process dies; flushing each packet puts a
    // finished fragment on disk at once instead of in the I/O buffer.
    av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    // Half-second fragments in between key frames: what a kill loses is bounded by this plus
    // the encoder's delay.
    av_dict_set(&options, "frag_duration", "500000", 0);
    av_dict_set(&options, "flush_packets", "1", 0);
    result = avformat_write_header(m_context.get(), &options);
    av_dict_free(&options);
    if (result >= 0 && m_context->pb->error < 0)
        result = m_context->pb->error;
    if (result < 0) {
        m_error = QStringLiteral("Could not write the file: ") + ffmpeg::errorText(result);
        // A file with half a header is of no use to anyone.
        avio_closep(&m_context->pb);
        ::unlink(m_path.toUtf8().constData());
        return false;
    }
    m_headerSize = m_wholeSize = avio_tell(m_context->pb);
    m_open = true;
    return true;
}

bool FfmpegMuxer::write(AVPacket* packet)
{
    std::lock_guard lock(m_mutex);
    if (!m_open)
        return false;
    // Each encoder hands its packets in order; the fragmenting muxer needs no interleaving,
    // and skipping it keeps nothing waiting in memory.
    const bool firstFrame = !m_wroteFirstFrame && packet->stream_index >= 0
        && unsigned(packet->stream_index) < m_context->nb_streams
        && m_context->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    int result = av_write_frame(m_context.get(), packet);
    // The first fragment goes to disk as soon as it holds a frame: a recording killed
    // before its first half second is then a short video rather than a header no player
    // opens. Later fragments follow the regular cuts.
    if (result >= 0 && firstFrame) {
        m_wroteFirstFrame = true;
        result = av_write_frame(m_context.get(), nullptr);
    }
    // A fragment goes to the file through the I/O buffer, whose failure (a full disk) the
    // muxer does not report: it stays in the buffer's error.
    if (result >= 0 && m_context->pb && m_context->pb->error < 0)
        result = m_context->pb->error;
    if (result < 0) {
        m_error = QStringLiteral("Could not write the file: ") + ffmpeg::errorText(result);
        m_open = false;
        keepWholeFragments();
        return false;
    }
    // Packets wait in the muxer until their fragment is cut, and each write empties the I/O
    // buffer: what the file holds now ends with a whole fragment.
    m_wholeSize = avio_tell(m_context->pb);
    return true;
}

bool FfmpegMuxer::finish()
{
    std::lock_guard lock(m_mutex);
    if (!m_open)
        return false;
    m_open = false;
    int result = av_write_trailer(m_context.get());
    const int closed = avio_closep(&m_context->pb);
    if (result >= 0)
        result = closed;
    if (result < 0) {
        m_error = QStringLiteral("Could not finish the file: ") + ffmpeg::errorText(result);
        keepWholeFragments();
        return false;
    }
    return true;
}

void FfmpegMuxer::keepWholeFragments()
{
    if (m_context->pb)
        avio_closep(&m_context->pb);
    // A write that failed part-way (a full disk takes what fits) left the start of a
    // fragment behind the last whole one, which players report as a broken picture: the
    // file is cut back to its whole fragments, or goes when it has none.
    const QByteArray path = m_path.toUtf8();
    if (m_wholeSize > m_headerSize && ::truncate(path.constData(), off_t(m_wholeSize)) == 0)
        return;
    ::unlink(path.constData());
}

void FfmpegMuxer::abandon()
{
    std::lock_guard lock(m_mutex);
    if (!m_open)
        return;
    m_open = false;
    avio_closep(&m_context->pb);
}

QString FfmpegMuxer::errorDescription() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}
