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
    // Creates the file and writes its header. False with errorDescription() set on failure.
    bool open();
    // Rescaled to the stream's time base by the caller. False once the file cannot be written.
    bool write(AVPacket* packet);
    // Writes the index and closes the file.
    bool finish();
    // Closes the file as it stands.
    void abandon();

    QString errorDescription() const;

private:
    QString m_path;
    mutable std::mutex m_mutex;
    ffmpeg::FormatContextPtr m_context;
    bool m_open = false;
    bool m_wroteFirstFrame = false;
    QString m_error;
};
