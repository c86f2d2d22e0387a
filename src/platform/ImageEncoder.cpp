#include "platform/ImageEncoder.h"

#include "platform/linux/PngWriter.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

std::optional<QByteArray> encode(const QImage& image, const char* format, int quality)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<QByteArray> ImageEncoder::png(const QImage& image)
{
    // Qt's writer always lets libpng choose a filter per row, which costs more than the
    // compression itself on screen content; ours uses settings measured for screenshots.
    return PngWriter::encode(image);
}

std::optional<QByteArray> ImageEncoder::jpeg(const QImage& image, double quality)
{
    const int q = std::isfinite(quality) ? int(std::lround(std::clamp(quality, 0.0, 1.0) * 100.0)) : 85;
    // JPEG has no alpha: flatten onto white rather than let the codec turn it black.
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        flat.setDevicePixelRatio(image.devicePixelRatio());
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        return encode(flat, "jpeg", q);
    }
    return encode(image, "jpeg", q);
}
