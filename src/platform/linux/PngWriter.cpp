#include "platform/linux/PngWriter.h"

#include <png.h>
#include <zlib.h>

namespace {

void append(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

void flush(png_structp)
{
}

// Kept free of objects with destructors: libpng reports errors with longjmp.
bool write(const QImage& image, bool alpha, QByteArray* out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, append, flush);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
        alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 3);
    png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // QImage's 32-bit pixels lie in memory as B, G, R, A (or padding).
    png_set_bgr(png);
    if (!alpha)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
#else
    // Byte-ordered formats were chosen by the caller: R, G, B, A (or padding).
    if (!alpha)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
#endif
    for (int y = 0; y < image.height(); ++y)
        png_write_row(png, const_cast<png_bytep>(image.constScanLine(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

std::optional<QByteArray> PngWriter::encode(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    const bool alpha = image.hasAlphaChannel();
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    const QImage::Format format = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
#else
    const QImage::Format format = alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888;
#endif
    const QImage pixels = image.format() == format ? image : image.convertToFormat(format);
    if (pixels.isNull())
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(qsizetype(pixels.width()) * pixels.height());
    if (!write(pixels, alpha, &bytes) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}
