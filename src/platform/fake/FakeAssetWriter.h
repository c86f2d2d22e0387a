#pragma once

#include "platform/AssetWriter.h"
#include "platform/fake/FakeAssetWriterInput.h"

#include <QStringList>

#include <atomic>
#include <mutex>

// A writer that writes a small placeholder file when it starts, and records the calls made.
class FakeAssetWriter : public AssetWriter {
public:
    explicit FakeAssetWriter(QString path);

    Status status() const override { return m_status; }
    QString errorDescription() const override { return {}; }
    std::shared_ptr<AssetWriterInput> makeVideoInput(const AssetWriterInput::VideoSettings& settings) override;
    std::shared_ptr<AssetWriterInput> makeAudioInput(const AssetWriterInput::AudioSettings& settings) override;
    bool canAdd(const AssetWriterInput& input) const override;
    void add(std::shared_ptr<AssetWriterInput> input) override;
    bool startWriting() override;
    void startSession(MediaTime sourceTime) override;
    void finishWriting() override;
    void cancelWriting() override;

    std::shared_ptr<FakeAssetWriterInput> videoInput() const;
    std::shared_ptr<FakeAssetWriterInput> audioInput() const;
    QStringList calls() const;
    AssetWriterInput::AudioSettings audioSettings;

    bool refusesVideo = false;
    bool refusesAudio = false;

private:
    void record(const QString& call);

    QString m_path;
    std::atomic<Status> m_status { Status::unknown };
    mutable std::mutex m_mutex;
    std::shared_ptr<FakeAssetWriterInput> m_video;
    std::shared_ptr<FakeAssetWriterInput> m_audio;
    QStringList m_calls;
};
