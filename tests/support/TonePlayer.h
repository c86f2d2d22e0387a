#pragma once

#include <QString>

#include <atomic>
#include <cstdio>
#include <thread>

// Plays into a sound server's sink with little latency: silence, until sound() turns on a
// loud 1 kHz tone. The feed keeps pace with the clock, so the tone is heard within a few
// tens of milliseconds of the call, which lets a test start a sound at a known moment.
class TonePlayer {
public:
    explicit TonePlayer(const QString& sink);
    ~TonePlayer();
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

    bool isPlaying() const { return m_pipe != nullptr; }
    void sound() { m_loud = true; }

private:
    void feed();

    std::FILE* m_pipe = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_loud { false };
};
