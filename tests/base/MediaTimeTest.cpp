/*
 * Checks that MediaTime values with different timescales compare, add and subtract exactly as
 * fractions, that an invalid time stays invalid through arithmetic, and that convertedTo rescales.
 * For example, 7/3 + 2/5 is 35/15 + 6/15 = 41/15.
 */
#include "base/MediaTime.h"

#include <gtest/gtest.h>

TEST(MediaTime, ArithmeticAcrossTimescalesIsExact)
{
    const MediaTime a { 3, 10 }; // 0.3 s
    const MediaTime b { 14400, 48000 }; // 0.3 s
    EXPECT_EQ(a, b);
    EXPECT_EQ((a - MediaTime { 1, 30 }).seconds(), 0.3 - 1.0 / 30);
    EXPECT_EQ(a - b, MediaTime::zero());
    EXPECT_LT((MediaTime { 1, 30 }), (MediaTime { 1, 29 }));
    EXPECT_GT((MediaTime { 1000000001, 1000000000 }), (MediaTime { 1, 1 }));
    EXPECT_EQ((MediaTime { 7, 3 } + MediaTime { 2, 5 }), (MediaTime { 41, 15 }));
    EXPECT_FALSE((MediaTime::invalid() - a).isValid());
    EXPECT_EQ((MediaTime { 1, 3 }).convertedTo(48000), (MediaTime { 16000, 48000 }));
}
