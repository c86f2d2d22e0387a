#pragma once

#include "base/MediaTime.h"
#include "platform/AssetWriterInput.h"

#include <QString>

#include <memory>

// Writes one media file from the samples of its inputs. Calls come from one thread at a time
// (the caller's serial queue); encoding may run on threads of the writer's own.
class AssetWriter {
public:
    enum class Status { unknown, writing, completed, failed, cancelled };

    virtual ~AssetWriter() = default;

    virtual Status status() const = 0;
    // Why the status is failed; empty otherwise. A writer that fails leaves a file that plays
    // (what was written whole before the failure) or none.
    virtual QString errorDescription() const = 0;

    virtual std::shared_ptr<AssetWriterInput> makeVideoInput(const AssetWriterInput::VideoSettings& settings) = 0;
    virtual std::shared_ptr<AssetWriterInput> makeAudioInput(const AssetWriterInput::AudioSettings& settings) = 0;
    virtual bool canAdd(const AssetWriterInput& input) const = 0;
    virtual void add(std::shared_ptr<AssetWriterInput> input) = 0;

    // Creates the file. False (status failed) when it cannot be written.
    virtual bool startWriting() = 0;
    // Sample times at `sourceTime` become the file's time zero.
    virtual void startSession(MediaTime sourceTime) = 0;
    // Blocks until every appended sample is in the file and it is closed.
    virtual void finishWriting() = 0;
    // Stops at once; what was written stays until the caller removes it.
    virtual void cancelWriting() = 0;
};
