#pragma once

#include "base/MediaTime.h"

#include <QRectF>

#include <optional>

// How a screenshot or stream delivers its frames and audio. Defaults are the capture
// framework's own: only what a caller sets differs from them.
struct StreamConfiguration {
    int width = 0; // pixels of the delivered frames; the content is scaled to fit
    int height = 0;
    // Region of the display in points relative to its top-left corner, y down; none = all of it.
    std::optional<QRectF> sourceRect;
    bool showsCursor = true;
    bool capturesAudio = false;
    int sampleRate = 48000;
    int channelCount = 2;
    bool excludesCurrentProcessAudio = false;
    MediaTime minimumFrameInterval = MediaTime::invalid(); // invalid: as fast as the display changes
    int queueDepth = 3;
};
