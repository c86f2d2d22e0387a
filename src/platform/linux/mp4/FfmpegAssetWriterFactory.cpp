#include "platform/linux/mp4/FfmpegAssetWriterFactory.h"

#include "base/AppError.h"
#include "platform/linux/mp4/FfmpegAssetWriter.h"

#include <QFileInfo>

extern "C" {
#include <libavutil/log.h>
}

std::unique_ptr<AssetWriter> FfmpegAssetWriterFactory::makeWriter(const QString& path, FileType)
{
    // The file itself is made by the first sample; a folder that cannot take it is told now,
    // while the user is still looking at the Start button.
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (folder.exists() && !folder.isDir())
        throw AppError(QStringLiteral("“%1” is not a folder").arg(folder.absoluteFilePath()));
    if (!folder.isDir())
        throw AppError(QStringLiteral("The folder “%1” does not exist").arg(folder.absoluteFilePath()));
    if (!folder.isWritable())
        throw AppError(QStringLiteral("The folder “%1” cannot be written to").arg(folder.absoluteFilePath()));
    return std::make_unique<FfmpegAssetWriter>(path);
}

// What the program asks of the module it opens on the first recording.
extern "C" __attribute__((visibility("default"))) AssetWriterFactory* brimlowMp4WriterFactory()
{
    // The encoders' statistics are of no use in a user's log; their errors are.
    static const bool quiet = (av_log_set_level(AV_LOG_ERROR), true);
    Q_UNUSED(quiet);
    static FfmpegAssetWriterFactory factory;
    return &factory;
}
