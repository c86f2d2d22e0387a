#pragma once

#include "platform/AssetWriter.h"

#include <QString>

#include <memory>

// Makes asset writers for a file path.
class AssetWriterFactory {
public:
    enum class FileType { mpeg4 };

    virtual ~AssetWriterFactory() = default;
    // Throws AppError when no writer can be made for the path and type.
    virtual std::unique_ptr<AssetWriter> makeWriter(const QString& path, FileType fileType) = 0;

    // FFmpeg: fragmented MPEG-4, H.264 through libx264, AAC. FFmpeg is opened by the first
    // writer made, not at start-up (see ModuleAssetWriterFactory).
    static AssetWriterFactory& system();
};
