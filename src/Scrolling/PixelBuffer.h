#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// One frame as the stitcher compares it: 8-bit premultiplied colour, row 0 at the top.
// The bytes either belong to the buffer (packed R, G, B, A) or stay in the image they
// came from, so comparing screen-sized frames never copies or faults in their pixels.
class PixelBuffer {
public:
    // Where the colour bytes of one 4-byte pixel sit; alpha is never read.
    struct ChannelOffsets {
        int red;
        int green;
        int blue;
    };
    static constexpr ChannelOffsets rgbaOrder { 0, 1, 2 };

    // Packed R, G, B, A rows. Nothing unless width and height are at least 1 and pixels
    // holds exactly width × height × 4 bytes.
    static std::optional<PixelBuffer> fromRGBA(std::vector<std::uint8_t> pixels, int width, int height);

    // Rows that stay where they are, bytesPerRow apart; owner keeps them alive. Nothing
    // unless the geometry is sound.
    static std::optional<PixelBuffer> view(const std::uint8_t* bits, int width, int height, std::ptrdiff_t bytesPerRow,
        ChannelOffsets channels, std::shared_ptr<const void> owner);

    int width() const { return m_width; }
    int height() const { return m_height; }
    ChannelOffsets channels() const { return m_channels; }

    // Row y, 0 ≤ y < height, width × 4 bytes.
    const std::uint8_t* row(int y) const { return m_bits + std::ptrdiff_t(y) * m_bytesPerRow; }

    std::uint8_t red(int x, int y) const { return row(y)[x * 4 + m_channels.red]; }
    std::uint8_t green(int x, int y) const { return row(y)[x * 4 + m_channels.green]; }
    std::uint8_t blue(int x, int y) const { return row(y)[x * 4 + m_channels.blue]; }

private:
    PixelBuffer(const std::uint8_t* bits, int width, int height, std::ptrdiff_t bytesPerRow, ChannelOffsets channels,
        std::shared_ptr<const void> owner);

    const std::uint8_t* m_bits;
    int m_width;
    int m_height;
    std::ptrdiff_t m_bytesPerRow;
    ChannelOffsets m_channels;
    std::shared_ptr<const void> m_owner;
};
