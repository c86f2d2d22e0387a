#pragma once

#include "platform/AssetWriterFactory.h"

#include <QStringList>

#include <mutex>

// Makes asset writers through the recording module, opened the first time a writer is asked
// for. FFmpeg and the codec libraries it brings (a third of the program's memory at rest)
// are needed only while recording, so the program does not load them at start-up.
class ModuleAssetWriterFactory : public AssetWriterFactory {
public:
    // The first of `candidates` that exists is opened; absolute paths only.
    explicit ModuleAssetWriterFactory(QStringList candidates);

    // Throws AppError when the module cannot be opened, then when the writer cannot be made.
    std::unique_ptr<AssetWriter> makeWriter(const QString& path, FileType fileType) override;

    // Where this build's module lives: beside the installed program, or in the build tree
    // when the running program is one of the build tree's own.
    static QStringList modulePaths();

private:
    AssetWriterFactory& moduleFactory();

    const QStringList m_candidates;
    std::mutex m_mutex;
    AssetWriterFactory* m_factory = nullptr;
};
