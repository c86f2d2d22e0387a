/*
 * Each accepted image becomes a screen SampleBuffer with its times and goes to the shared writer
 * input; the stored attributes play no part in append.
 */
#include "platform/PixelBufferAdaptor.h"

PixelBufferAdaptor::PixelBufferAdaptor(std::shared_ptr<AssetWriterInput> input, Attributes attributes)
    : m_input(std::move(input))
    , m_attributes(attributes)
{
}

bool PixelBufferAdaptor::append(const QImage& pixelBuffer, MediaTime presentationTime, MediaTime duration)
{
    const QImage::Format format = pixelBuffer.format();
    // Only these three 32-bit formats pass; any other is refused before the input sees it.
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32
        && format != QImage::Format_ARGB32_Premultiplied)
        return false;
    SampleBuffer sample;
    sample.kind = SampleBuffer::Kind::screen;
    sample.presentationTime = presentationTime;
    sample.duration = duration;
    sample.image = pixelBuffer;
    return m_input->append(sample);
}
