#pragma once

#include <QtGlobal>

#include <vector>

// The audio of one track laid out on its timeline, frame by frame. The microphone and the
// captured content both feed the one AAC track: placing each buffer at its own time (and
// summing where two sources overlap) keeps both in sync with the video, where writing
// them one after the other would stretch the track to twice its length. Gaps are silence.
class AudioTimeline {
public:
    AudioTimeline(int channelCount, qint64 holdbackFrames);

    // Interleaved frames starting at frame `start`. Parts before what was already taken are
    // dropped: they come too late.
    void add(qint64 start, const float* samples, qint64 frameCount);
    // Frames that may be taken: everything added, less the holdback that waits for a later
    // buffer of the other source, unless this is the end.
    qint64 available(bool final) const;
    // Takes frames from the read position into per-channel planes, clipped to [-1, 1].
    void take(float* const* planes, qint64 frameCount);
    qint64 readPosition() const { return m_read; }

private:
    int m_channels;
    qint64 m_holdback;
    qint64 m_read = 0;
    qint64 m_end = 0;
    std::vector<float> m_buffer; // interleaved, from m_read to m_end
};
