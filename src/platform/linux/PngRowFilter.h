#pragma once

#include <QImage>

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Filters the rows of one image for PNG: the filter type of a row depends only on it and the row
// above, so any band can recompute the rows just before it.
//
// Filters work on whole pixels: QImage's 32-bit words 0xAARRGGBB, every byte a channel (the
// unused byte of an opaque image is filtered too and then dropped), four pixels at a time where
// SSE2 is there.
class PngRowFilter {
public:
    // A row or band is desktop-like when at least this share of its Sub-filtered bytes is zero:
    // measured on screens of text and panels about 0.6 and more, on photos under 0.1.
    static constexpr std::size_t desktopZeroPercent = 30;

    // `work` holds workWords(image) words.
    PngRowFilter(const QImage& image, int channels, std::uint32_t* work)
        : m_image(image)
        , m_channels(channels)
        , m_rowBytes(std::size_t(image.width()) * std::size_t(channels))
        , m_channelMask(channels == 4 ? 0xFFFFFFFFu : 0x00FFFFFFu)
        , m_zeroRow(work)
        , m_residuals(work + image.width())
    {
        std::fill_n(m_zeroRow, image.width(), 0u);
    }

    static std::size_t workWords(const QImage& image) { return 5 * std::size_t(image.width()); }

    std::size_t rowBytes() const { return m_rowBytes; }

    // Writes the filter type and the filtered bytes of row y to `line`; gives the number of zero
    // bytes of its Sub filtering.
    std::size_t filter(int y, std::uint8_t* line);

private:
    // PNG's byte order: R, G, B[, A].
    void pack(const std::uint32_t* words, std::uint8_t* out) const;

    const QImage& m_image;
    const int m_channels;
    const std::size_t m_rowBytes;
    const std::uint32_t m_channelMask;
    std::uint32_t* const m_zeroRow;
    std::uint32_t* const m_residuals;
};
