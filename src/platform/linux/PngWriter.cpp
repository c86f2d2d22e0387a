/*
 * Turns a QImage into a complete PNG byte stream. encode converts the pixels to 32-bit ARGB or RGB
 * words if needed, write builds the signature, the IHDR chunk and the IEND chunk, and
 * PngImageData::encode puts the compressed image data between those two pieces. Running out of
 * memory anywhere in writing yields an empty result instead of an exception.
 */
#include "platform/linux/PngWriter.h"

#include "platform/linux/PngImageData.h"

#include <zlib.h>

#include <cstdint>
#include <new>

namespace {

void appendBigEndian(QByteArray& out, std::uint32_t value)
{
    // Most significant byte first, as PNG stores every integer; 640 (0x280) becomes 00 00 02 80.
    const char bytes[4] = { char(value >> 24), char(value >> 16), char(value >> 8), char(value) };
    out.append(bytes, 4);
}

void appendChunk(QByteArray& out, const char* type, const QByteArray& data)
{
    appendBigEndian(out, std::uint32_t(data.size()));
    // The CRC covers type and data but not the length, so its start is taken after the length is
    // appended.
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    appendBigEndian(out,
        std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(out.constData() + start), uInt(out.size() - start))));
}

std::optional<QByteArray> write(const QImage& image, bool alpha)
{
    QByteArray header;
    appendBigEndian(header, std::uint32_t(image.width()));
    appendBigEndian(header, std::uint32_t(image.height()));
    // 8 bits per sample, RGB or RGBA; deflate, adaptive filtering, no interlace.
    header.append(char(8)).append(char(alpha ? 6 : 2)).append(char(0)).append(char(0)).append(char(0));

    // The fixed PNG signature, then IHDR; the image data chunks go between before and after.
    QByteArray before("\x89PNG\r\n\x1a\n", 8);
    appendChunk(before, "IHDR", header);
    QByteArray after;
    appendChunk(after, "IEND", QByteArray());
    return PngImageData::encode(image, before, after);
}

} // namespace

std::optional<QByteArray> PngWriter::encode(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    const bool alpha = image.hasAlphaChannel();
    // 32-bit words 0xAARRGGBB whatever the machine's byte order; the compressor reads them as such.
    const QImage::Format format = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    // Converting only on a format mismatch avoids copying an image that is already in the needed
    // layout.
    const QImage pixels = image.format() == format ? image : image.convertToFormat(format);
    if (pixels.isNull())
        return std::nullopt;
    try {
        return write(pixels, alpha);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}
