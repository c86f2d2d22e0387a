/*
 * Mixes interleaved audio into one buffer spanning the read position to the furthest frame added:
 * add() sums each buffer in at its own frame, available() holds back the last frames until the
 * end, and take() moves frames out and advances.
 */
#include "platform/linux/AudioTimeline.h"

#include <algorithm>

AudioTimeline::AudioTimeline(int channelCount, qint64 holdbackFrames)
    : m_channels(channelCount)
    , m_holdback(holdbackFrames)
{
}

void AudioTimeline::add(qint64 start, const float* samples, qint64 frameCount)
{
    // E.g. m_read 100, start 90, 30 frames: skip is 10, so 20 frames are summed in from frame 100.
    qint64 skip = std::max<qint64>(0, m_read - start);
    if (skip >= frameCount)
        return;
    start += skip;
    samples += skip * m_channels;
    frameCount -= skip;
    const qint64 end = start + frameCount;
    if (end > m_end) {
        // Growth fills with zeros, so any gap left before start stays silent.
        m_buffer.resize(size_t((end - m_read) * m_channels), 0.0f);
        m_end = end;
    }
    float* target = m_buffer.data() + (start - m_read) * m_channels;
    for (qint64 i = 0; i < frameCount * m_channels; ++i)
        target[i] += samples[i];
}

qint64 AudioTimeline::available(bool final) const
{
    return std::max<qint64>(0, m_end - m_read - (final ? 0 : m_holdback));
}

void AudioTimeline::take(float* const* planes, qint64 frameCount)
{
    const qint64 stored = std::min(frameCount, m_end - m_read);
    for (qint64 i = 0; i < frameCount; ++i) {
        for (int c = 0; c < m_channels; ++c)
            planes[c][i] = i < stored ? std::clamp(m_buffer[size_t(i * m_channels + c)], -1.0f, 1.0f) : 0.0f;
    }
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + stored * m_channels);
    m_read += frameCount;
    m_end = std::max(m_end, m_read);
}
