#pragma once

#include "base/MediaTime.h"
#include "platform/AudioBuffer.h"

#include <QImage>
#include <QList>
#include <QVariantMap>

#include <memory>
#include <optional>

// One sample of a capture stream: a video frame or a stretch of audio, with times on the
// stream's monotonic clock (shared by video and audio).
struct SampleBuffer {
    enum class Kind { screen, audio };
    // Frame status values stored under frameStatusKey in the first attachment.
    enum class FrameStatus { complete = 0, idle = 1, blank = 2, suspended = 3, started = 4, stopped = 5 };
    static inline const QString frameStatusKey = QStringLiteral("FrameInfoStatus");

    Kind kind = Kind::screen;
    MediaTime presentationTime;
    MediaTime duration;
    // Per-frame information of a screen sample; absent when the stream gave none.
    std::optional<QList<QVariantMap>> attachments;
    // Screen samples: 32-bit BGRA pixels (QImage::Format_RGB32 or ARGB32_Premultiplied); shared, not copied.
    QImage image;
    // Audio samples.
    std::shared_ptr<const AudioBuffer> audio;

    // True only when the first attachment says the frame is complete: idle, blank or
    // unlabelled frames carry nothing new to show or record.
    bool isCompleteFrame() const;
};
