#pragma once

#include "platform/SampleBuffer.h"

// True only for a stream sample whose first attachment holds the complete frame status as
// an integer; idle, blank or missing information is not a frame worth recording.
bool isCompleteFrame(const SampleBuffer& sample);
