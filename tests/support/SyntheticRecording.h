#pragma once

#include "platform/AssetWriterFactory.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

// Writes a synthetic recording through an asset writer: BGRA frames with a moving bar and a
// 440 Hz stereo tone in 10 ms buffers, both starting at time zero. Paced in real time it
// behaves like a live capture; otherwise it feeds as fast as the writer takes it.
namespace SyntheticRecording {

struct Options {
    QSize size { 320, 240 };
    int framesPerSecond = 30;
    double seconds = 3.0; // < 0: until the process is killed
    bool realTime = false;
    bool audio = true;
    QImage still; // when set, every frame shows this instead of the moving bar
    // Called with each whole second of media once both tracks have reached it.
    std::function<void(int seconds)> onSecond;
};

// Throws AppError from the factory; returns the writer's final status.
AssetWriter::Status write(AssetWriterFactory& factory, const QString& path, const Options& options);

} // namespace SyntheticRecording
