#include "base/LargeImage.h"

#include <gtest/gtest.h>

TEST(LargeImage, GivesWritableImagesOfTheAskedShape)
{
    // Under and over the size that takes huge pages, and an odd width that pads its rows.
    const QSize sizes[] = { QSize(16, 16), QSize(1422, 833), QSize(1001, 1001) };
    for (const QSize& size : sizes) {
        SCOPED_TRACE(size.width());
        QImage image = LargeImage::allocate(size, QImage::Format_ARGB32_Premultiplied);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), size);
        EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(10, 20, 30));
        image.setPixelColor(size.width() - 1, size.height() - 1, Qt::white);
        EXPECT_EQ(image.pixelColor(0, 0), QColor(10, 20, 30));
        EXPECT_EQ(image.pixelColor(size.width() - 1, size.height() - 1), QColor(Qt::white));
        // A copy written to parts from the original, which keeps its pixels.
        QImage copy = image;
        copy.fill(Qt::black);
        EXPECT_EQ(image.pixelColor(0, 0), QColor(10, 20, 30));
    }
    const QImage rgb = LargeImage::allocate(QSize(1200, 900), QImage::Format_RGB888);
    EXPECT_EQ(rgb.bytesPerLine(), 3600);
}

TEST(LargeImage, AnEmptySizeGivesANullImage)
{
    EXPECT_TRUE(LargeImage::allocate(QSize(0, 100), QImage::Format_RGB32).isNull());
    EXPECT_TRUE(LargeImage::allocate(QSize(-5, 5), QImage::Format_RGB32).isNull());
}
