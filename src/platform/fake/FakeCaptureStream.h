#pragma once

#include "platform/CaptureStream.h"
#include "platform/CaptureStreamDelegate.h"
#include "platform/ContentFilter.h"
#include "platform/StreamConfiguration.h"

#include <QList>

#include <mutex>
#include <optional>
#include <utility>

// A capture stream that delivers what the test hands it, on the test's thread.
class FakeCaptureStream : public CaptureStream {
public:
    FakeCaptureStream(ContentFilter filter, StreamConfiguration configuration, CaptureStreamDelegate* delegate);

    void addStreamOutput(CaptureStreamOutput* output, CaptureStreamOutput::Type type) override;
    void startCapture() override;
    void stopCapture() override;

    // Delivers to the output of the type, as the stream's delivery thread would.
    void deliver(const SampleBuffer& sample, CaptureStreamOutput::Type type);
    // The system ends the stream.
    void stopBySystem(const AppError& error);
    // The stream's sound stops while its pictures go on.
    void loseAudio(const AppError& error);

    bool isCapturing() const;
    int stopCount() const;
    QList<CaptureStreamOutput::Type> outputTypes() const;

    const ContentFilter filter;
    const StreamConfiguration configuration;
    std::optional<AppError> startError; // thrown by startCapture()

private:
    CaptureStreamDelegate* m_delegate;
    mutable std::mutex m_mutex;
    QList<std::pair<CaptureStreamOutput::Type, CaptureStreamOutput*>> m_outputs;
    bool m_capturing = false;
    int m_stops = 0;
};
