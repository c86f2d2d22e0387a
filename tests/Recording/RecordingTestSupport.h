#pragma once

#include "support/AwaitTask.h"
#include "support/WaitFor.h"

#include "Recording/RecordingError.h"
#include "platform/SampleBuffer.h"

#include <QCoro/QCoroTask>

#include <QCoreApplication>

// Samples and waiting helpers shared by the recording engine tests.
namespace RecordingTestSupport {

inline SampleBuffer frame(double seconds, std::optional<int> status = 0, QSize size = { 64, 48 })
{
    SampleBuffer sample;
    sample.kind = SampleBuffer::Kind::screen;
    sample.presentationTime = MediaTime::fromSeconds(seconds, 600);
    sample.duration = { 20, 600 };
    if (status)
        sample.attachments = QList<QVariantMap> { { { SampleBuffer::frameStatusKey, *status } } };
    sample.image = QImage(size, QImage::Format_RGB32);
    sample.image.fill(Qt::darkCyan);
    return sample;
}

// An audio buffer of 480 frames whose first value is `tag`, so appends can be told apart.
inline SampleBuffer audio(double seconds, int tag = 0)
{
    auto buffer = std::make_shared<AudioBuffer>();
    buffer->samples.assign(960, 0.0f);
    buffer->samples[0] = float(tag);
    SampleBuffer sample;
    sample.kind = SampleBuffer::Kind::audio;
    sample.presentationTime = MediaTime::fromSeconds(seconds, 48000);
    sample.duration = { 480, 48000 };
    sample.audio = buffer;
    return sample;
}

// What an awaited task threw. QCoro 0.8's waitFor never returns when the task throws, so
// the task is awaited inside a coroutine that catches.
struct Outcome {
    bool threw = false;
    bool cancelled = false;
    QString description;
    QString domain;
    int code = 0;
};

inline QCoro::Task<Outcome> catching(QCoro::Task<void> task)
{
    Outcome outcome;
    try {
        co_await std::move(task);
    } catch (const CancellationError&) {
        outcome.threw = outcome.cancelled = true;
    } catch (const RecordingError& error) {
        outcome = { true, false, error.localizedDescription(), error.domain(), error.code() };
    } catch (const AppError& error) {
        outcome.threw = true;
        outcome.description = error.localizedDescription();
    }
    co_return outcome;
}

inline Outcome outcomeOf(QCoro::Task<void> task)
{
    // Whatever `catching` lets through fails the test instead of hanging it.
    return AwaitTask::result(catching(std::move(task)));
}

// Engine steps hop across threads and queues; a loaded machine can slow them down.
constexpr int engineTimeoutMs = 15000;

} // namespace RecordingTestSupport
