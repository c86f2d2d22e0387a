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
        double duration = 0; // the track's length as the container gives it (what players show), seconds
        int decodedFrames = 0;
        int decodeErrors = 0;
        float audioPeak = 0; // largest decoded sample magnitude (planar float audio)
        std::vector<float> audioSamples; // the first channel, as decoded
        QString colorSpace; // the matrix the track declares ("bt709", "unknown", ...)
        QImage lastFrame; // the last decoded picture in RGB, read with the declared matrix
        std::vector<double> frameTimes; // video: each decoded picture's presentation time, seconds
        std::vector<QRgb> frameCentres; // video (4:2:0): the colour at each picture's centre, roughly

        // Video: the time of the first picture whose centre `matches`; negative when none does.
        template <typename Test> double firstFrameWhere(Test matches) const
        {
            for (size_t i = 0; i < frameCentres.size() && i < frameTimes.size(); ++i) {
                if (matches(frameCentres[i]))
                    return frameTimes[i];
            }
            return -1;
        }
        // Audio: the time of the first sample of the first channel louder than `level`
        // (seconds, on the file's timeline); negative when there is none.
        double firstSoundAbove(float level) const;
        // Audio: the time just after the last such sample; negative when there is none.
        double lastSoundAbove(float level) const;

        // The amplitude of one frequency in the decoded audio between two times (seconds
        // from the first sample); 0 when that span holds no samples.
        double toneAmplitude(double frequency, double from, double to) const;
    };

    QString error; // empty when the file opened
    QList<Stream> streams;

    static MediaProbe read(const QString& path);
    // What `ffmpeg -v error` says while it decodes the whole file: empty when a player meets
    // no error in it.
    static QString playerErrors(const QString& path);
    int count(bool video) const;
    const Stream* first(bool video) const;
};
