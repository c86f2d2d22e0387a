/*
 * Checks LargeImage::uninitialized, which returns a QImage whose pixels start on a 2 MiB boundary
 * for large sizes. It also checks that the image keeps QImage's own row padding and copy-on-write
 * separation, and that empty or invalid input gives null. Without a pool, the memory is unmapped
 * when the last copy of the image goes. With a shared Pool, the memory of a released image is kept
 * for the next image of that size until clear.
 */
#include "base/LargeImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include <sys/mman.h>

TEST(LargeImage, ManyMegabytesComeHugePageAlignedAndWritable)
{
    QImage image = LargeImage::uninitialized(1600, 2000, QImage::Format_RGB32);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1600, 2000));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(image.bytesPerLine(), 1600 * 4);
    // 2u << 20 is 2 MiB, and the first pixel byte must fall on a multiple of it.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image.constBits()) % (2u << 20), 0u);

    uchar* bits = image.bits();
    EXPECT_EQ(bits, image.constBits()); // written in place, never copied first
    image.fill(qRgb(1, 2, 3));
    EXPECT_EQ(image.pixel(1599, 1999), qRgb(1, 2, 3));
}

TEST(LargeImage, PaddedRowsAndCopiesThatWriteApart)
{
    // An odd width pads its rows to whole words, as QImage lays them out itself.
    const QImage rgb = LargeImage::uninitialized(QSize(1201, 900), QImage::Format_RGB888);
    // 1201 pixels of 3 bytes take 3603 bytes, rounded up to 3604, the next multiple of 4.
    EXPECT_EQ(rgb.bytesPerLine(), 3604);

    QImage image = LargeImage::uninitialized(QSize(1001, 1001), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(10, 20, 30));
    QImage copy = image;
    copy.fill(Qt::black);
    EXPECT_EQ(image.pixelColor(1000, 1000), QColor(10, 20, 30)) << "a written copy leaves the original alone";
    EXPECT_EQ(copy.pixelColor(0, 0), QColor(Qt::black));
}

TEST(LargeImage, SmallAndEmptySizes)
{
    const QImage small = LargeImage::uninitialized(3, 5, QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(small.size(), QSize(3, 5));
    EXPECT_EQ(small.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(LargeImage::uninitialized(0, 5, QImage::Format_RGB32).isNull());
    EXPECT_TRUE(LargeImage::uninitialized(5, -1, QImage::Format_RGB32).isNull());
    EXPECT_TRUE(LargeImage::uninitialized(5, 5, QImage::Format_Invalid).isNull());
}

namespace {

// mincore fails on an address that is not mapped in the process, so success means the page holding
// that address is still mapped.
bool isMapped(const void* address)
{
    unsigned char resident = 0;
    return mincore(const_cast<void*>(address), 4096, &resident) == 0;
}

} // namespace

TEST(LargeImage, MemoryGoesBackWithTheImageOrWithItsPool)
{
    const void* alone = nullptr;
    {
        QImage image = LargeImage::uninitialized(1600, 2000, QImage::Format_RGB32);
        alone = image.constBits();
        EXPECT_TRUE(isMapped(alone));
    }
    EXPECT_FALSE(isMapped(alone)) << "no allocator keeps it";

    auto pool = std::make_shared<LargeImage::Pool>();
    const void* pooled = nullptr;
    {
        QImage first = LargeImage::uninitialized(1600, 2000, QImage::Format_RGB32, pool);
        pooled = first.constBits();
        QImage shared = first; // the memory stays until the last copy goes
    }
    EXPECT_TRUE(isMapped(pooled)) << "kept for the next image of that size";
    {
        const QImage again = LargeImage::uninitialized(1600, 2000, QImage::Format_RGB32, pool);
        EXPECT_EQ(again.constBits(), pooled);
        const QImage other = LargeImage::uninitialized(1600, 2000, QImage::Format_RGB32, pool);
        // again still holds the pooled memory, so a second image of the same size gets fresh
        // memory.
        EXPECT_NE(other.constBits(), pooled) << "one image at a time";
    }
    // clear unmaps what the pool still keeps, which is the memory given back when again went out
    // of scope.
    pool->clear();
    EXPECT_FALSE(isMapped(pooled));
}
