#pragma once

#include "platform/CaptureStreamDelegate.h"
#include "platform/CaptureStreamOutput.h"

#include <QImage>
#include <QRect>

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

    // The newest frame with what is known of its neighbours: how many frames came before it,
    // and whether it repeats the frame just before it (the view has settled).
    struct Latest {
        std::optional<QImage> image;
        quint64 sequence = 0;
        bool repeatsPrevious = false;
    };
    Latest latest() const;
    // Only this part of each frame (pixels, origin top-left) counts when frames are compared;
    // the whole frame when none is set.
    void setComparedRect(std::optional<QRect> rect);
    // Forgets the frame of an earlier capture, so a new one never starts from it.
    void clear();
    void setOnStopped(StoppedHandler handler);

private:
    mutable std::mutex m_lock;
    std::optional<QImage> m_latestImage;
    quint64 m_sequence = 0;
    bool m_repeatsPrevious = false;
    std::optional<QRect> m_comparedRect;
    StoppedHandler m_onStopped;
};
