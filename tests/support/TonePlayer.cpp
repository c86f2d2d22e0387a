#include "TonePlayer.h"

#include <chrono>
#include <cmath>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>

TonePlayer::TonePlayer(const QString& sink)
{
    const QString command = QStringLiteral("exec pacat --playback --raw --device=%1 --latency-msec=20 "
                                           "--format=float32le --rate=48000 --channels=2")
                                .arg(sink);
    m_pipe = ::popen(command.toUtf8().constData(), "w");
    // A full pipe is a backlog of silence the tone would wait behind: a pipe's usual 64 KiB
    // hold 170 ms of this audio.
    if (m_pipe)
        ::fcntl(fileno(m_pipe), F_SETPIPE_SZ, 4096);
    if (m_pipe)
        m_thread = std::thread([this] { feed(); });
}

TonePlayer::~TonePlayer()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_pipe)
        ::pclose(m_pipe);
}

void TonePlayer::feed()
{
    constexpr int frames = 480; // 10 ms
    std::vector<float> chunk(frames * 2);
    long position = 0;
    auto next = std::chrono::steady_clock::now();
    while (!m_stop) {
        // The player has not taken the last chunk yet: writing more would only queue it.
        int waiting = 0;
        if (::ioctl(fileno(m_pipe), FIONREAD, &waiting) == 0 && waiting >= int(chunk.size() * sizeof(float))) {
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
            continue;
        }
        const bool loud = m_loud;
        for (int i = 0; i < frames; ++i, ++position) {
            const float value = loud ? float(0.5 * std::sin(2 * M_PI * 1000 * double(position) / 48000)) : 0.0f;
            chunk[size_t(2 * i)] = chunk[size_t(2 * i + 1)] = value;
        }
        if (std::fwrite(chunk.data(), sizeof(float), chunk.size(), m_pipe) != chunk.size())
            return;
        std::fflush(m_pipe);
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
    }
}
