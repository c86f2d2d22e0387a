#include "platform/ImageEncoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

QImage decode(const QByteArray& bytes, QByteArray* format)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    *format = reader.format();
    return reader.read();
}

} // namespace

TEST(ImageEncoderTest, PngKeepsEveryPixelOfOpaqueAndTranslucentImages)
{
    QRandomGenerator random(3);
    QImage opaque(67, 31, QImage::Format_RGB32);
    for (int y = 0; y < opaque.height(); ++y)
        for (int x = 0; x < opaque.width(); ++x)
            opaque.setPixel(x, y, 0xff000000u | random.bounded(0x1000000u));
    QImage translucent(40, 20, QImage::Format_ARGB32_Premultiplied);
    translucent.fill(Qt::transparent);
    for (int x = 0; x < 40; ++x) {
        translucent.setPixelColor(x, 5, QColor(200, 10, x * 6, 255));
        translucent.setPixelColor(x, 6, QColor(255, 255, 255, x * 6));
    }

    for (const QImage& image : { opaque, translucent, opaque.convertToFormat(QImage::Format_RGB888) }) {
        const std::optional<QByteArray> png = ImageEncoder::png(image);
        ASSERT_TRUE(png);
        QByteArray format;
        const QImage decoded = decode(*png, &format);
        EXPECT_EQ(format, "png");
        EXPECT_EQ(decoded.hasAlphaChannel(), image.hasAlphaChannel());
        EXPECT_EQ(decoded.convertToFormat(QImage::Format_ARGB32), image.convertToFormat(QImage::Format_ARGB32));
    }
    EXPECT_FALSE(ImageEncoder::png(QImage()).has_value());
}
