#include "Scrolling/NotchCalibration.h"

#include <QImage>

#include <algorithm>
#include <gtest/gtest.h>

namespace {

struct NotchCase {
    double pixelsPerNotch;
    int viewHeight;
    int notches;
};

class NotchCountTest : public ::testing::TestWithParam<NotchCase> { };

// As close to half the view as whole notches get, never past three quarters of it, and at
// least one notch even when a single notch already scrolls further.
TEST_P(NotchCountTest, ComesClosestToHalfTheViewWithoutPassingThreeQuarters)
{
    NotchCalibration calibration;
    calibration.record(4, int(GetParam().pixelsPerNotch * 4));
    const int notches = calibration.notchesFor(GetParam().viewHeight);
    EXPECT_EQ(notches, GetParam().notches);
    if (notches > 1) {
        EXPECT_LE(notches * GetParam().pixelsPerNotch, GetParam().viewHeight * 0.75);
    }
}

INSTANTIATE_TEST_SUITE_P(NotchCalibration, NotchCountTest,
    ::testing::Values(NotchCase { 20, 600, 15 }, // 300 px
        NotchCase { 50, 600, 6 }, // Tk: 300 px
        NotchCase { 60, 480, 4 }, // Qt, 3 lines of 20 px: 240 px
        NotchCase { 57, 1200, 11 }, // 627 px is closer to 600 than 570
        NotchCase { 130, 600, 2 }, // 260 px is closer to 300 than 390
        NotchCase { 200, 600, 2 }, // 400 px: 1.5 rounds up, within 450
        NotchCase { 250, 600, 1 }, // 500 px would pass 450
        NotchCase { 400, 600, 1 }, // one notch is already over half
        NotchCase { 700, 600, 1 }, // more than the view: still the one notch there is
        NotchCase { 1, 600, NotchCalibration::maximumNotches }));

TEST(NotchCalibrationTest, OneNotchWhileNothingIsMeasured)
{
    NotchCalibration calibration;
    EXPECT_EQ(calibration.notchesFor(600), 1);
    calibration.record(3, 0); // the end of the page says nothing about a notch
    EXPECT_FALSE(calibration.pixelsPerNotch());
    EXPECT_EQ(calibration.notchesFor(600), 1);
}

TEST(NotchCalibrationTest, TheNewestMeasureWinsAndALowerBoundOnlyRaisesIt)
{
    NotchCalibration calibration;
    calibration.record(2, 100);
    EXPECT_EQ(calibration.pixelsPerNotch(), 50.0);
    calibration.record(3, 120);
    EXPECT_EQ(calibration.pixelsPerNotch(), 40.0);
    calibration.recordAtLeast(2, 60); // 30 a notch at least: no news
    EXPECT_EQ(calibration.pixelsPerNotch(), 40.0);
    calibration.recordAtLeast(1, 588); // no overlap after one notch: it is at least 588
    EXPECT_EQ(calibration.pixelsPerNotch(), 588.0);
    EXPECT_EQ(calibration.notchesFor(600), 1);
}

TEST(NotchCalibrationTest, MeasuresHowFarTheContentMovedBetweenTwoFrames)
{
    QImage page(40, 1000, QImage::Format_RGB32);
    for (int y = 0; y < page.height(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(page.scanLine(y)), 40,
            qRgb((y >> 4) & 0xff, ((y & 15) << 4) | 8, (y * 151) & 0xff));
    for (const int moved : { 7, 20, 57, 150, 233 })
        EXPECT_EQ(
            NotchCalibration::contentOffset(page.copy(0, 100, 40, 300), page.copy(0, 100 + moved, 40, 300)), moved)
            << moved;
    EXPECT_FALSE(NotchCalibration::contentOffset(page.copy(0, 0, 40, 300), page.copy(0, 600, 40, 300))) << "no overlap";
    EXPECT_FALSE(NotchCalibration::contentOffset(page.copy(0, 0, 40, 300), page.copy(0, 0, 40, 200))) << "sizes differ";
}

} // namespace
