#pragma once

#include "base/AppError.h"
#include "platform/MicrophoneSource.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

// A microphone the test feeds by hand.
class FakeMicrophoneSource : public MicrophoneSource {
public:
    AuthorizationStatus authorizationStatus() override { return status; }
    bool requestAccess() override { return status == AuthorizationStatus::authorized; }
    bool hasDefaultDevice() override { return hasDevice; }
    void start(SampleHandler handler) override;
    bool isRunning() const override { return m_running; }
    void stop() override;

    // Delivers to the handler as the source's thread would; dropped when not running.
    void deliver(const SampleBuffer& sample);
    int startCount() const { return m_starts; }

    std::atomic<AuthorizationStatus> status { AuthorizationStatus::authorized };
    std::atomic<bool> hasDevice { true };
    std::optional<AppError> startError;
    // Runs at the beginning of each start, on the caller's thread: a test holds a start there.
    std::function<void()> beforeStart;

private:
    std::mutex m_mutex;
    SampleHandler m_handler;
    std::atomic<bool> m_running { false };
    std::atomic<int> m_starts { 0 };
};
