#pragma once

#include <vector>

// Interleaved 32-bit float PCM, as audio sources deliver it.
struct AudioBuffer {
    int sampleRate = 48000;
    int channelCount = 2;
    std::vector<float> samples; // frameCount() * channelCount values

    long frameCount() const { return channelCount > 0 ? long(samples.size()) / channelCount : 0; }
};
