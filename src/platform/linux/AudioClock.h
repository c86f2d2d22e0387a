#pragma once

#include "base/MediaTime.h"

#include <optional>

// Times the buffers of one recorded audio stream on the monotonic clock. The stream's own
// sample count is its clock; a buffer's arrival only bounds its capture time from above: it
// cannot be read before it was captured, but it is read late whenever the reading thread or
// the sound server was not scheduled, and the backlog then arrives in a burst. So the count
// is anchored anew only when arrivals prove it wrong:
// - a buffer that arrives before its counted time shows the count is late: anchored at once;
// - buffers that keep arriving later than counted for a second of arrivals show lost frames
//   (a dropout) or drift between the sound card and the monotonic clock: the count moves on
//   by the smallest lateness seen, the least delayed arrival being the best measure.
// A burst catches up within moments, so it moves nothing.
class AudioClock {
public:
    static constexpr double toleranceSeconds = 0.2;
    static constexpr double persistSeconds = 1.0;

    explicit AudioClock(int sampleRate);

    void reset();
    // `latest`: the latest time the buffer's first frame can have been captured (its arrival
    // less its own length and the server's latency). Returns the buffer's presentation time.
    MediaTime place(qint64 frameCount, MediaTime latest);
    // A hole in the stream (the server had no data) still moves the count on.
    void skip(qint64 frameCount) { m_framesRead += frameCount; }
    // The time just after the last frame placed or skipped; none before the first buffer.
    std::optional<MediaTime> end() const;

private:
    int m_rate;
    qint64 m_framesRead = 0;
    std::optional<MediaTime> m_anchor; // time of frame 0
    std::optional<MediaTime> m_lateSince; // arrival of the first of a run of late buffers
    double m_leastLateness = 0;
};
