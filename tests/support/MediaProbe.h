#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <vector>

// Reads a media file back through libavformat and decodes every packet, so tests check
// what a player would see rather than what the writer meant to write.
struct MediaProbe {
    struct Stream {
        bool isVideo = false;
        bool isAudio = false;
        QString codec;
        int width = 0;
        int height = 0;
        int sampleRate = 0;
        int channels = 0;
        double startTime = 0; // first decoded presentation time, seconds
        double decodedSeconds = 0; // end of the last decoded frame minus startTime
        int decodedFrames = 0;
        int decodeErrors = 0;
        float audioPeak = 0; // largest decoded sample magnitude (planar float audio)
        std::vector<float> audioSamples; // the first channel, as decoded
        QString colorSpace; // the matrix the track declares ("bt709", "unknown", ...)
        QImage lastFrame; // the last decoded picture in RGB, read with the declared matrix

        // The amplitude of one frequency in the decoded audio between two times (seconds
        // from the first sample); 0 when that span holds no samples.
        double toneAmplitude(double frequency, double from, double to) const;
    };

    QString error; // empty when the file opened
    QList<Stream> streams;

    static MediaProbe read(const QString& path);
    int count(bool video) const;
    const Stream* first(bool video) const;
};
