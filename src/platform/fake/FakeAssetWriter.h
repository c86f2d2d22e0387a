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

    // Where the writer fails, as a full disk would make it fail.
    enum class Failure {
        none,
        start, // startWriting() refuses and creates no file
        append, // after `appendsBeforeFailure` appends, appends are refused and the status is failed
        appendThrows, // after `appendsBeforeFailure` appends, an append throws
        finish, // finishWriting() ends failed
    };
    static inline const QString failureDescription
        = QStringLiteral("Could not write the file: No space left on device");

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

    std::shared_ptr<FakeAssetWriterInput> videoInput() const;
    std::shared_ptr<FakeAssetWriterInput> audioInput() const;
    QStringList calls() const;
    AssetWriterInput::AudioSettings audioSettings;

    bool refusesVideo = false;
    bool refusesAudio = false;
    Failure failure = Failure::none;
    int appendsBeforeFailure = 0;

private:
    void record(const QString& call);
    bool admitAppend();
    void fail();

    QString m_path;
    std::atomic<Status> m_status { Status::unknown };
    mutable std::mutex m_mutex;
    std::shared_ptr<FakeAssetWriterInput> m_video;
    std::shared_ptr<FakeAssetWriterInput> m_audio;
    QStringList m_calls;
};
