#include "Editor/ImagePyramid.h"

#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A picture with hard edges and noise, where any misplaced or misweighted pixel shows.
QImage busyImage(const QSize& size, QImage::Format format)
{
    QImage image(size, format);
    QRandomGenerator random(3);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int alpha = format == QImage::Format_RGB32 ? 255 : int(random.bounded(256));
            line[x] = qPremultiply(qRgba(int(random.bounded(256)), (x / 7) % 2 ? 255 : 0, y % 256, alpha));
        }
    }
    return image;
}

int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            for (int shift : { 0, 8, 16, 24 })
                largest = std::max(largest, std::abs(int((p[x] >> shift) & 0xff) - int((q[x] >> shift) & 0xff)));
        }
    }
    return largest;
}

} // namespace

TEST(ImagePyramid, HalvedLevelsMatchASmoothScale)
{
    for (QImage::Format format : { QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied }) {
        SCOPED_TRACE(int(format));
        const QImage original = busyImage(QSize(640, 360), format);
        ImagePyramid pyramid(original);
        EXPECT_EQ(pyramid.levelFor(1).size(), original.size());
        EXPECT_EQ(pyramid.levelFor(0.6).size(), original.size());
        const QImage half = pyramid.levelFor(0.5);
        ASSERT_EQ(half.size(), QSize(320, 180));
        EXPECT_EQ(half.format(), format);
        const QImage smooth = original.scaled(320, 180, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LE(largestDifference(half, smooth), 1);
        // A quarter comes from the half, and so on down.
        EXPECT_EQ(pyramid.levelFor(0.2).size(), QSize(160, 90));
        EXPECT_EQ(pyramid.levelFor(0.1).size(), QSize(80, 45));
    }
    // Each pixel the rounded mean of its four.
    QImage tiny(2, 2, QImage::Format_ARGB32_Premultiplied);
    tiny.setPixel(0, 0, qRgba(0, 0, 0, 0));
    tiny.setPixel(1, 0, qRgba(255, 255, 255, 255));
    tiny.setPixel(0, 1, qRgba(255, 0, 0, 255));
    tiny.setPixel(1, 1, qRgba(1, 2, 3, 255));
    ImagePyramid small(tiny);
    EXPECT_EQ(small.levelFor(0.5).pixel(0, 0), qRgba(128, 64, 65, 191));
}

TEST(ImagePyramid, OddSizesAndOtherFormatsStillHalve)
{
    // An odd side falls back to the general scale; other formats are converted once.
    ImagePyramid odd(busyImage(QSize(301, 99), QImage::Format_RGB32));
    EXPECT_EQ(odd.levelFor(0.5).size(), QSize(150, 49));
    ImagePyramid rgb(busyImage(QSize(64, 64), QImage::Format_RGB32).convertToFormat(QImage::Format_RGB888));
    EXPECT_EQ(rgb.original().format(), QImage::Format_RGB32);
    EXPECT_EQ(rgb.levelFor(0.25).size(), QSize(16, 16));
    // A level of one pixel is as small as it gets.
    ImagePyramid dot(busyImage(QSize(2, 2), QImage::Format_RGB32));
    EXPECT_EQ(dot.levelFor(0.01).size(), QSize(1, 1));
}
