#pragma once

#include "platform/AssetWriterInput.h"

#include <memory>

// Appends pixel buffers of one declared format and size to a video input, so a screen
// frame goes to the encoder as it is, without a copy.
class PixelBufferAdaptor {
public:
    static constexpr quint32 pixelFormat32BGRA = 0x42475241; // 'BGRA'

    struct Attributes {
        quint32 pixelFormatType = pixelFormat32BGRA;
        int width = 0;
        int height = 0;
    };

    PixelBufferAdaptor(std::shared_ptr<AssetWriterInput> input, Attributes attributes);

    AssetWriterInput& assetWriterInput() const { return *m_input; }
    const Attributes& sourcePixelBufferAttributes() const { return m_attributes; }

    // False when the image is not 32-bit BGRA or the input refuses it. A frame of another
    // size is scaled by the input. `duration`: how long the source shows the frame, when it says.
    bool append(const QImage& pixelBuffer, MediaTime presentationTime, MediaTime duration = MediaTime::invalid());

private:
    std::shared_ptr<AssetWriterInput> m_input;
    Attributes m_attributes;
};
