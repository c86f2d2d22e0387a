#pragma once

#include "platform/AssetWriter.h"
#include "platform/linux/mp4/FfmpegInput.h"
#include "platform/linux/mp4/FfmpegMuxer.h"

#include <atomic>
#include <vector>

// The MPEG-4 asset writer over FFmpeg: one H.264 track and at most one AAC track in a
// fragmented file (see FfmpegMuxer). Encoders open as their inputs are added; nothing is
// created on disk before startWriting().
class FfmpegAssetWriter : public AssetWriter {
public:
    explicit FfmpegAssetWriter(QString path);
    ~FfmpegAssetWriter() override;

    Status status() const override { return m_status; }
    QString errorDescription() const override;
    std::shared_ptr<AssetWriterInput> makeVideoInput(const AssetWriterInput::VideoSettings& settings) override;
    std::shared_ptr<AssetWriterInput> makeAudioInput(const AssetWriterInput::AudioSettings& settings) override;
    bool canAdd(const AssetWriterInput& input) const override;
    void add(std::shared_ptr<AssetWriterInput> input) override;
    bool startWriting() override;
    void startSession(MediaTime sourceTime) override;
    void finishWriting() override;
    void cancelWriting() override;

private:
    void setFailed(const QString& description);

    FfmpegMuxer m_muxer;
    std::atomic<Status> m_status { Status::unknown };
    QString m_error;
    QString m_openError; // an encoder that could not be opened when its input was added
    std::vector<std::shared_ptr<FfmpegInput>> m_inputs;
};
