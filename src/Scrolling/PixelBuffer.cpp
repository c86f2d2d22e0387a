/*
 * Builds PixelBuffers in two ways, and both return nothing for unsound geometry. fromRGBA takes
 * over a packed vector and points into it. view wraps rows that live elsewhere, with an owner that
 * keeps them alive.
 */
#include "Scrolling/PixelBuffer.h"

#include <utility>

PixelBuffer::PixelBuffer(const std::uint8_t* bits, int width, int height, std::ptrdiff_t bytesPerRow,
    ChannelOffsets channels, std::shared_ptr<const void> owner)
    : m_bits(bits)
    , m_width(width)
    , m_height(height)
    , m_bytesPerRow(bytesPerRow)
    , m_channels(channels)
    , m_owner(std::move(owner))
{
}

std::optional<PixelBuffer> PixelBuffer::fromRGBA(std::vector<std::uint8_t> pixels, int width, int height)
{
    // Divided rather than multiplied, so no size can overflow into a false match.
    const std::size_t count = pixels.size();
    // Example: a 4 × 3 image needs 48 bytes, because 48 % 4 == 0, 12 % 4 == 0 and 12 / 4 == 3.
    if (width < 1 || height < 1 || count % 4 != 0 || count / 4 % std::size_t(width) != 0
        || count / 4 / std::size_t(width) != std::size_t(height))
        return std::nullopt;
    // The shared_ptr owns the moved vector, so the data pointer taken next stays valid for every
    // copy of the returned buffer.
    auto storage = std::make_shared<const std::vector<std::uint8_t>>(std::move(pixels));
    const std::uint8_t* bits = storage->data();
    return PixelBuffer(bits, width, height, std::ptrdiff_t(width) * 4, rgbaOrder, std::move(storage));
}

std::optional<PixelBuffer> PixelBuffer::view(const std::uint8_t* bits, int width, int height,
    std::ptrdiff_t bytesPerRow, ChannelOffsets channels, std::shared_ptr<const void> owner)
{
    const auto validOffset = [](int offset) { return offset >= 0 && offset < 4; };
    // A row shorter than width × 4 bytes, or a colour offset outside the 4-byte pixel, would let
    // red, green or blue index past a pixel's bytes.
    if (!bits || width < 1 || height < 1 || bytesPerRow < std::ptrdiff_t(width) * 4 || !validOffset(channels.red)
        || !validOffset(channels.green) || !validOffset(channels.blue))
        return std::nullopt;
    return PixelBuffer(bits, width, height, bytesPerRow, channels, std::move(owner));
}
