#pragma once

#include "platform/AssetWriterFactory.h"

// Makes FfmpegAssetWriters after checking that the file's folder can take a new file.
class FfmpegAssetWriterFactory : public AssetWriterFactory {
public:
    std::unique_ptr<AssetWriter> makeWriter(const QString& path, FileType fileType) override;
};
