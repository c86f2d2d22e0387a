#pragma once

#include "platform/AssetWriterInput.h"

#include <QList>

#include <atomic>
#include <functional>
#include <mutex>

// An input that records what it was given. Readiness is the test's to set, either outright
// or as a number of appends after which the input turns busy.
class FakeAssetWriterInput : public AssetWriterInput {
public:
    struct Appended {
        SampleBuffer::Kind kind;
        MediaTime presentationTime;
        MediaTime duration;
        QSize imageSize;
        int tag; // the first audio value, so tests can tell buffers apart
    };

    explicit FakeAssetWriterInput(MediaType type, QSize size = {});

    MediaType mediaType() const override { return m_type; }
    void setExpectsMediaDataInRealTime(bool realTime) override { m_realTime = realTime; }
    bool expectsMediaDataInRealTime() const override { return m_realTime; }
    bool isReadyForMoreMediaData() const override;
    bool append(const SampleBuffer& sample) override;
    void markAsFinished() override { m_finished = true; }

    QList<Appended> appended() const;
    bool isFinished() const { return m_finished; }
    const QSize size;

    // Asked before each append; false refuses it, and it may throw. Set by the writer.
    std::function<bool()> admit;

    std::atomic<bool> ready { true };
    std::atomic<int> readyForAppends { -1 }; // >= 0: turns busy after that many more appends

private:
    MediaType m_type;
    std::atomic<bool> m_realTime { false };
    std::atomic<bool> m_finished { false };
    mutable std::mutex m_mutex;
    QList<Appended> m_appended;
};
