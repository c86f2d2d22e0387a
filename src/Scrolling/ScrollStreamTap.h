#pragma once

#include "platform/CaptureStreamDelegate.h"
#include "platform/CaptureStreamOutput.h"

#include <QImage>

#include <functional>
#include <mutex>
#include <optional>

// Receives a scrolling capture's stream: keeps only its newest complete frame, for the
// capture loop to take after each scroll, and tells the controller when the stream ends by
// itself. One tap serves every capture of the controller.
class ScrollStreamTap : public CaptureStreamOutput, public CaptureStreamDelegate {
public:
    // Called on the main thread with the error that ended the stream.
    using StoppedHandler = std::function<void(const AppError& error)>;

    ScrollStreamTap() = default;

    // On the stream's delivery thread.
    void stream(CaptureStream& stream, const SampleBuffer& sample, CaptureStreamOutput::Type type) override;
    void streamDidStop(CaptureStream& stream, const AppError& error) override;

    std::optional<QImage> latestImage() const;
    // Forgets the frame of an earlier capture, so a new one never starts from it.
    void clear();
    void setOnStopped(StoppedHandler handler);

private:
    mutable std::mutex m_lock;
    std::optional<QImage> m_latestImage;
    StoppedHandler m_onStopped;
};
