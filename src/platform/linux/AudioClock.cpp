/*
 * Gives each buffer the anchor plus the frames counted so far, and re-anchors only as arrivals
 * require.
 */
#include "platform/linux/AudioClock.h"

#include <algorithm>

AudioClock::AudioClock(int sampleRate)
    : m_rate(sampleRate)
{
}

void AudioClock::reset()
{
    m_framesRead = 0;
    m_anchor.reset();
    m_lateSince.reset();
}

MediaTime AudioClock::place(qint64 frameCount, MediaTime latest)
{
    const MediaTime read { m_framesRead, m_rate };
    // The first buffer anchors the count so that it lands exactly at its `latest` time.
    if (!m_anchor)
        m_anchor = latest - read;
    const double lateness = (latest - (*m_anchor + read)).seconds();
    // E.g. anchor 10 s with 96000 frames read at 48000 Hz counts 12 s; latest 11.7 s is 0.3 s
    // early, so the anchor becomes 9.7 s.
    if (lateness < -toleranceSeconds) {
        m_anchor = latest - read;
        m_lateSince.reset();
    } else if (lateness > toleranceSeconds) {
        if (!m_lateSince) {
            m_lateSince = latest;
            m_leastLateness = lateness;
        }
        m_leastLateness = std::min(m_leastLateness, lateness);
        if ((latest - *m_lateSince).seconds() >= persistSeconds) {
            m_anchor = *m_anchor + MediaTime::fromSeconds(m_leastLateness, 1000000000);
            m_lateSince.reset();
        }
    } else {
        // A buffer within tolerance breaks a late run, so only an unbroken run shifts the anchor.
        m_lateSince.reset();
    }
    const MediaTime time = *m_anchor + read;
    m_framesRead += frameCount;
    return time;
}

std::optional<MediaTime> AudioClock::end() const
{
    if (!m_anchor)
        return std::nullopt;
    return *m_anchor + MediaTime { m_framesRead, m_rate };
}
