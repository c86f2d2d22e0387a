#include "platform/ImageEncoder.h"
#include "platform/linux/PngImageData.h"

#include "support/WaitFor.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

QImage decode(const QByteArray& bytes, QByteArray* format)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    *format = reader.format();
    return reader.read();
}

// What a file should decode to: straight RGBA bytes, row after row.
QByteArray rgbaBytes(const QImage& image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QByteArray bytes;
    for (int y = 0; y < rgba.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(rgba.constScanLine(y)), rgba.width() * 4);
    return bytes;
}

// libpng's own reader, which checks every chunk's CRC and the zlib stream's checksum.
QByteArray decodeWithLibpng(const QByteArray& png, QSize* size)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.constData(), std::size_t(png.size())))
        return {};
    image.format = PNG_FORMAT_RGBA;
    QByteArray pixels(qsizetype(PNG_IMAGE_SIZE(image)), Qt::Uninitialized);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    *size = QSize(int(image.width), int(image.height));
    return pixels;
}

// A strict reading of the file's structure, which libpng leaves partly unchecked: every chunk's
// CRC, and one zlib stream across the IDAT chunks that ends, with its checksum right, exactly
// after the filtered rows. Gives the length of those rows, or -1.
qsizetype inflatedLength(const QByteArray& png)
{
    if (!png.startsWith("\x89PNG\r\n\x1a\n"))
        return -1;
    QByteArray stream;
    for (qsizetype at = 8; at < png.size();) {
        if (at + 12 > png.size())
            return -1;
        const auto* bytes = reinterpret_cast<const uchar*>(png.constData()) + at;
        const qsizetype length = qsizetype(qFromBigEndian<quint32>(bytes));
        if (at + 12 + length > png.size()
            || crc32(0, bytes + 4, uInt(4 + length)) != qFromBigEndian<quint32>(bytes + 8 + length))
            return -1;
        if (png.mid(at + 4, 4) == "IDAT")
            stream.append(png.mid(at + 8, length));
        at += 12 + length;
    }
    QByteArray rows(64 << 20, Qt::Uninitialized);
    z_stream z {};
    if (inflateInit(&z) != Z_OK)
        return -1;
    z.next_in = reinterpret_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(rows.data());
    z.avail_out = uInt(rows.size());
    const int result = inflate(&z, Z_FINISH);
    const qsizetype length = qsizetype(z.total_out);
    const bool whole = result == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return whole ? length : -1;
}

QByteArray decodeWithImageMagick(const QByteArray& png, const QString& folder)
{
    QFile file(folder + "/image.png");
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size())
        return {};
    file.close();
    QProcess convert;
    convert.start(QStringLiteral("convert"),
        { file.fileName(), QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgba:-") });
    if (!convert.waitForFinished(30000) || convert.exitCode() != 0)
        return {};
    return convert.readAllStandardOutput();
}

// Large enough for many bands on any number of cores, and holding both kinds of content the
// encoder tells apart: a desktop of panels and text above, a noisy photo-like gradient below.
QImage mixedScreen(QImage::Format format)
{
    QImage image(1000, 700, QImage::Format_ARGB32);
    image.fill(QColor(236, 238, 241));
    {
        QPainter painter(&image);
        painter.fillRect(QRect(40, 40, 600, 250), Qt::white);
        painter.setPen(Qt::black);
        for (int line = 0; line < 12; ++line)
            painter.drawText(60, 70 + line * 18, QStringLiteral("Line %1 of the quick brown fox").arg(line));
    }
    QRandomGenerator random(11);
    for (int y = 350; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(random.bounded(24));
            row[x] = qRgba(int(100 + 80 * std::sin(x / 40.0)) + n, int(120 + 60 * std::cos(y / 30.0)) + n,
                (x + y) % 200 + n, format == QImage::Format_ARGB32 ? (x * 7 + y) % 256 : 255);
        }
    }
    return format == QImage::Format_ARGB32 ? image : image.convertToFormat(format);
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
    QImage onePixel(1, 1, QImage::Format_RGB32);
    onePixel.fill(QColor(1, 2, 3));

    for (const QImage& image : { opaque, translucent, opaque.convertToFormat(QImage::Format_RGB888), onePixel }) {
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

// The image is compressed in bands on several threads and joined into one stream: libpng and
// ImageMagick must both read back every pixel, on desktop-like and photo-like rows alike.
TEST(ImageEncoderTest, PngOfALargeMixedScreenDecodesExactlyWithLibpngAndImageMagick)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const bool haveImageMagick = !QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty();
    for (const QImage::Format format : { QImage::Format_RGB32, QImage::Format_ARGB32 }) {
        SCOPED_TRACE(format);
        const QImage image = mixedScreen(format);
        const std::optional<QByteArray> png = ImageEncoder::png(image);
        ASSERT_TRUE(png);
        EXPECT_EQ(inflatedLength(*png), image.height() * (1 + image.width() * (image.hasAlphaChannel() ? 4 : 3)));
        QSize size;
        EXPECT_EQ(decodeWithLibpng(*png, &size), rgbaBytes(image));
        EXPECT_EQ(size, image.size());
        if (haveImageMagick) {
            EXPECT_EQ(decodeWithImageMagick(*png, dir.path()), rgbaBytes(image));
        }
        // Deterministic whatever the threads' order.
        EXPECT_EQ(ImageEncoder::png(image), png);
    }
    if (!haveImageMagick)
        GTEST_SKIP() << "ImageMagick's convert is not installed";
}

// The encoder keeps its working memory for a while after each image; encodes that overlap, of
// different sizes, must still each get memory of their own.
TEST(ImageEncoderTest, PngEncodesRunningAtOnceGiveTheSameFiles)
{
    const QImage large = mixedScreen(QImage::Format_RGB32);
    const QImage images[]
        = { large, mixedScreen(QImage::Format_ARGB32), large.copy(0, 300, 400, 120), large.scaled(1600, 1120) };
    std::vector<QByteArray> expected;
    for (const QImage& image : images)
        expected.push_back(ImageEncoder::png(image).value_or(QByteArray()));
    std::vector<std::vector<QByteArray>> results(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                results[t].push_back(ImageEncoder::png(images[(t + std::size_t(round)) % 4]).value_or(QByteArray()));
        });
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t t = 0; t < results.size(); ++t)
        for (std::size_t round = 0; round < results[t].size(); ++round)
            EXPECT_EQ(results[t][round], expected[(t + round) % 4]) << t << "," << round;
}

// The working memory is kept while captures may follow one another, and given back seconds after
// the last encode, not at the next capture a minute later (a timer that fires a little early must
// not leave it mapped).
TEST(ImageEncoderTest, PngWorkingMemoryIsGivenBackSecondsAfterTheLastEncode)
{
    ASSERT_TRUE(ImageEncoder::png(mixedScreen(QImage::Format_RGB32)));
    QElapsedTimer sinceEncode;
    sinceEncode.start();
    EXPECT_GT(PngImageData::keptWorkingMemory(), 0u);
    EXPECT_TRUE(waitFor([] { return PngImageData::keptWorkingMemory() == 0; }, 15000));
    EXPECT_GE(sinceEncode.elapsed(), 4500);
}
