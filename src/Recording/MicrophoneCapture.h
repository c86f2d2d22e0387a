#pragma once

#include "base/SerialQueue.h"
#include "platform/MicrophoneSource.h"
#include "platform/SampleBuffer.h"

#include <QtGlobal>

#include <functional>
#include <mutex>

// Delivers the default microphone's audio, one sample buffer at a time, to one callback on
// its own serial queue. The recording engine owns one for its whole life; it sets the
// callback, starts the capture for each recording with the microphone, and stops it.
class MicrophoneCapture {
public:
    using SampleCallback = std::function<void(const SampleBuffer&)>;

    explicit MicrophoneCapture(MicrophoneSource& session);
    ~MicrophoneCapture();

    // Blocks while the device opens. Throws AppError. Returns this start's token: the one
    // session serves every recording in turn, and a late look at one recording's microphone
    // must not end the next one's.
    quint64 start();
    // Stops the session if the start of `token` opened it and no start has reopened it since.
    void stop(quint64 token);
    // Stops the session whichever start opened it.
    void stop();

    // Set before start(); called on queue() with each buffer as delivered, neither copied nor retimed.
    void setOnSample(SampleCallback callback);

    MicrophoneSource& session() const { return m_session; }
    SerialQueue& queue() { return m_queue; }

    // The delegate callback: hands the buffer to onSample, or drops it when none is set.
    void captureOutput(const SampleBuffer& sample);

private:
    MicrophoneSource& m_session;
    // Starts and stops come from the pool and the GUI thread. Starts never overlap: the
    // engine runs each after the one before.
    std::mutex m_sessionMutex;
    quint64 m_lastToken = 0;
    quint64 m_openedBy = 0; // the token of the start that opened the session
    // Written through the queue and read on it.
    SampleCallback m_onSample;
    // Last, so it drains its tasks while the callback still exists.
    SerialQueue m_queue { QStringLiteral("com.norvane.mic") };
};
