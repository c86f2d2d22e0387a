/*
 * Plays a capture stream for the test. Outputs are registered one per type, and startCapture and
 * stopCapture switch a capturing flag. While that flag is set, deliver hands a sample to the
 * output for its type. stopBySystem and loseAudio report to the delegate as the system would. A
 * mutex guards the outputs, the flag and the stop count, which tests read from their own thread.
 */
#include "platform/fake/FakeCaptureStream.h"

FakeCaptureStream::FakeCaptureStream(
    ContentFilter filter, StreamConfiguration configuration, CaptureStreamDelegate* delegate)
    : filter(std::move(filter))
    , configuration(std::move(configuration))
    , m_delegate(delegate)
{
}

void FakeCaptureStream::addStreamOutput(CaptureStreamOutput* output, CaptureStreamOutput::Type type)
{
    std::lock_guard lock(m_mutex);
    for (const auto& entry : m_outputs) {
        // A second receiver for a type is refused, so each type maps to at most one output.
        if (entry.first == type)
            throw AppError(QStringLiteral("That output type already has a receiver"));
    }
    m_outputs.append({ type, output });
}

void FakeCaptureStream::startCapture()
{
    // A scripted start error leaves the stream not capturing.
    if (startError)
        throw *startError;
    std::lock_guard lock(m_mutex);
    m_capturing = true;
}

void FakeCaptureStream::stopCapture()
{
    std::lock_guard lock(m_mutex);
    // Counted before the check, so stopping a stream that is not running still shows in stopCount.
    ++m_stops;
    if (!m_capturing)
        throw AppError(QStringLiteral("The stream is not running"));
    m_capturing = false;
}

void FakeCaptureStream::deliver(const SampleBuffer& sample, CaptureStreamOutput::Type type)
{
    CaptureStreamOutput* target = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (!m_capturing)
            return;
        for (const auto& entry : m_outputs) {
            if (entry.first == type)
                target = entry.second;
        }
    }
    // The output is called after the lock is released, so it can call stopCapture or isCapturing
    // from its callback without blocking on the non-recursive mutex.
    if (target)
        target->stream(*this, sample, type);
}

void FakeCaptureStream::stopBySystem(const AppError& error)
{
    {
        std::lock_guard lock(m_mutex);
        m_capturing = false;
    }
    // Capturing is already off when the delegate hears of the stop.
    m_delegate->streamDidStop(*this, error);
}

void FakeCaptureStream::loseAudio(const AppError& error)
{
    m_delegate->streamDidLoseAudio(*this, error);
}

bool FakeCaptureStream::isCapturing() const
{
    std::lock_guard lock(m_mutex);
    return m_capturing;
}

int FakeCaptureStream::stopCount() const
{
    std::lock_guard lock(m_mutex);
    return m_stops;
}

QList<CaptureStreamOutput::Type> FakeCaptureStream::outputTypes() const
{
    std::lock_guard lock(m_mutex);
    QList<CaptureStreamOutput::Type> types;
    for (const auto& entry : m_outputs)
        types.append(entry.first);
    return types;
}
