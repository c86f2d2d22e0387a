#pragma once

#include "platform/linux/mp4/FfmpegHandles.h"

#include <QString>

#include <mutex>

// The MPEG-4 file of one recording, written as fragments of half a second (each video key
// frame, one a second, also starts one) that reach the disk as they complete: a process killed mid-recording
// leaves a file that plays up to its last fragment. The first fragment is cut right after
// the first video frame, so even a recording killed at once leaves a file that plays.
// Packets come from the encoder threads.
class FfmpegMuxer {
public:
    explicit FfmpegMuxer(QString path);

    const QString& path() const { return m_path; }
    // Streams are added before open().
    AVStream* addStream();
    bool needsGlobalHeader() const;
    // Creates the file and writes its header. False with errorDescription() set on failure,
    // and no file left.
    bool open();
    // Rescaled to the stream's time base by the caller. False once the file cannot be written:
    // it is then closed with its whole fragments only, or removed when it has none.
    bool write(AVPacket* packet);
    // Writes the index and closes the file; on failure, as write().
    bool finish();
    // Closes the file as it stands.
    void abandon();

    QString errorDescription() const;

private:
    // After a failed write: closes the file and cuts it back to its last whole fragment.
    void keepWholeFragments();

    QString m_path;
    mutable std::mutex m_mutex;
    ffmpeg::FormatContextPtr m_context;
    bool m_open = false;
    bool m_wroteFirstFrame = false;
    qint64 m_headerSize = 0;
    qint64 m_wholeSize = 0; // the file's size at the end of its last whole fragment
    QString m_error;
};
