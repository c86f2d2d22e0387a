#pragma once

#include "base/AppError.h"
#include "platform/AssetWriterFactory.h"
#include "platform/fake/FakeAssetWriter.h"

#include <mutex>
#include <optional>

// Makes FakeAssetWriters; the test reads the newest through lastWriter(), which stays
// valid for the test's life (the factory keeps every writer it made alive).
class FakeAssetWriterFactory : public AssetWriterFactory {
public:
    std::unique_ptr<AssetWriter> makeWriter(const QString& path, FileType fileType) override;

    std::shared_ptr<FakeAssetWriter> lastWriter() const;
    int writersMade() const;

    std::optional<AppError> makeError;
    bool refusesVideo = false;
    bool refusesAudio = false;
    FakeAssetWriter::Failure failure = FakeAssetWriter::Failure::none;
    int appendsBeforeFailure = 0;

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<FakeAssetWriter>> m_writers;
};
