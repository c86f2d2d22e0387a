#include "support/SyntheticRecording.h"

#include "base/AppError.h"

#include <QCoreApplication>

#include <cstdio>

// Records synthetic frames and a tone in real time into argv[1] until it is killed, and
// says on stdout each second of media it has handed to the writer ("recorded 3 s").
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: recording_media_helper FILE\n");
        return 2;
    }
    SyntheticRecording::Options options;
    options.seconds = -1;
    options.realTime = true;
    options.onSecond = [](int seconds) {
        std::printf("recorded %d s\n", seconds);
        std::fflush(stdout);
    };
    try {
        SyntheticRecording::write(AssetWriterFactory::system(), QString::fromLocal8Bit(argv[1]), options);
    } catch (const AppError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
