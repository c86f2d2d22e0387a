#include "BufferFixtures.h"
#include "Scrolling/ImageStitcher.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Rows that never look alike unless they are the same row of the content.
Colour noise(int x, int row)
{
    std::uint32_t h = std::uint32_t(x) * 0x9e3779b1u ^ std::uint32_t(row) * 0x85ebca77u;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    return { std::uint8_t(h), std::uint8_t(h >> 8), std::uint8_t(h >> 16) };
}

} // namespace

TEST(RowSignatureTest, IsFnv1aOfRedGreenBlueOfEvery16thPixel)
{
    // Alpha and the pixels between the samples take no part.
    const PixelBuffer buffer = bufferOf(17, 2, [](int x, int y) -> Colour {
        if (y == 1 && x == 0)
            return { 'f', 'o', 'o' };
        if (y == 1 && x == 16)
            return { 'b', 'a', 'r' };
        return { std::uint8_t(x * 7 + y), 3, 9 };
    });
    EXPECT_EQ(ImageStitcher::rowSignature(buffer, 1), 0x85944171f73967e8ULL); // FNV-1a 64 of "foobar"

    const PixelBuffer narrow = bufferOf(16, 1, [](int x, int) -> Colour {
        return x == 0 ? Colour { 'f', 'o', 'o' } : Colour { 1, 2, 3 };
    });
    EXPECT_EQ(ImageStitcher::rowSignature(narrow, 0), 0xdcb27518fed9d577ULL); // FNV-1a 64 of "foo"
}

TEST(RowSignatureTest, RowsOutsideTheBufferGiveTheOffsetBasis)
{
    const PixelBuffer buffer = bufferOf(32, 4, noise);
    EXPECT_EQ(ImageStitcher::rowSignature(buffer, -1), ImageStitcher::fnvOffsetBasis);
    EXPECT_EQ(ImageStitcher::rowSignature(buffer, 4), ImageStitcher::fnvOffsetBasis);
    EXPECT_NE(ImageStitcher::rowSignature(buffer, 3), ImageStitcher::fnvOffsetBasis);
}

TEST(PixelBufferTest, RejectsGeometryThatDoesNotMatchItsBytes)
{
    EXPECT_TRUE(PixelBuffer::fromRGBA(std::vector<std::uint8_t>(24), 3, 2));
    EXPECT_FALSE(PixelBuffer::fromRGBA(std::vector<std::uint8_t>(20), 3, 2));
    EXPECT_FALSE(PixelBuffer::fromRGBA(std::vector<std::uint8_t>(28), 3, 2));
    EXPECT_FALSE(PixelBuffer::fromRGBA({}, 0, 0));
}

struct SearchCase {
    const char* name;
    int previousHeight;
    int nextHeight;
    int trueOverlap;
    int expected;
};

class SmallOverlapTest : public ::testing::TestWithParam<SearchCase> { };

// With noise only the true overlap can match, so these show where the search may look.
TEST_P(SmallOverlapTest, FindsOnlyOverlapsOfTwelveRowsOrMore)
{
    const SearchCase& c = GetParam();
    const FramePair frames = framesOf(64, c.previousHeight, c.nextHeight, c.trueOverlap, noise);
    EXPECT_EQ(ImageStitcher::bestOverlap(frames.previous, frames.next), c.expected);
}

INSTANTIATE_TEST_SUITE_P(ImageStitcher, SmallOverlapTest,
    ::testing::Values(
        // largest candidate = smaller height − 4
        SearchCase { "previousUnder16Rows", 15, 80, 11, 0 }, SearchCase { "nextUnder16Rows", 80, 15, 11, 0 },
        SearchCase { "sixteenRowsAllowTwelve", 16, 16, 12, 12 }, SearchCase { "twelveRowsMatch", 104, 104, 12, 12 },
        SearchCase { "elevenRowsDoNot", 104, 104, 11, 0 }, SearchCase { "noSharedRows", 104, 104, 0, 0 },
        SearchCase { "largestCandidate", 120, 200, 116, 116 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OverlapSearchTest, FramesOfDifferentWidthsNeverOverlap)
{
    const PixelBuffer previous = bufferOf(64, 100, noise);
    const PixelBuffer next = bufferOf(63, 100, [](int x, int y) { return noise(x, y + 40); });
    EXPECT_EQ(ImageStitcher::bestOverlap(previous, next), 0);
}

struct ThresholdCase {
    const char* name;
    std::array<Colour, 3> differences; // at the sampled pixels x = 0, 8 and 16
    bool matches;
};

class MatchThresholdTest : public ::testing::TestWithParam<ThresholdCase> { };

// Flat frames whose every candidate scores the mean of the three sampled differences:
// either the largest candidate matches or none does.
TEST_P(MatchThresholdTest, ScoresStrictlyBelowFourMatch)
{
    const ThresholdCase& c = GetParam();
    const PixelBuffer previous = bufferOf(24, 60, [](int, int) { return Colour { 100, 100, 100 }; });
    const PixelBuffer next = bufferOf(24, 60, [&](int x, int) {
        const Colour d = x % 8 == 0 ? c.differences[std::size_t(x / 8)] : Colour { 90, 90, 90 };
        return Colour { std::uint8_t(100 + d[0]), std::uint8_t(100 - d[1]), std::uint8_t(100 + d[2]) };
    });
    EXPECT_EQ(ImageStitcher::bestOverlap(previous, next), c.matches ? 56 : 0);
}

INSTANTIATE_TEST_SUITE_P(ImageStitcher, MatchThresholdTest,
    ::testing::Values(ThresholdCase { "equal", { { { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } } }, true },
        ThresholdCase { "exactlyFour", { { { 4, 4, 4 }, { 12, 0, 0 }, { 0, 0, 12 } } }, false },
        // Exactly 4 as well, though adding up the thirds in floating point gives 3.999….
        ThresholdCase { "exactlyFourFromThirds", { { { 2, 0, 0 }, { 1, 1, 0 }, { 12, 10, 10 } } }, false },
        ThresholdCase { "justBelowFour", { { { 12, 0, 0 }, { 11, 0, 0 }, { 0, 0, 12 } } }, true },
        ThresholdCase { "belowFourEverywhere", { { { 4, 4, 3 }, { 4, 4, 3 }, { 4, 4, 3 } } }, true }),
    [](const auto& info) { return std::string(info.param.name); });

struct RefinementCase {
    const char* name;
    bool periodic; // rows repeat every 3 (ties); otherwise one grey level per row (a slope)
    int trueOverlap;
    int expected;
};

class RefinementTest : public ::testing::TestWithParam<RefinementCase> { };

// 104-row frames: the largest candidate is 100, the coarse pass tries 100, 92, 84, …
TEST_P(RefinementTest, OnlyAStrictlyLowerScoreMovesTheResult)
{
    const RefinementCase& c = GetParam();
    // Three colours a shift of 1 or 2 rows apart score 1 to 3: every candidate is a coarse
    // match, and candidates a multiple of 3 from the true overlap tie at 0.
    static constexpr Colour cycle[3] = { { 100, 100, 100 }, { 106, 100, 100 }, { 100, 103, 100 } };
    const FramePair frames = framesOf(24, 104, 104, c.trueOverlap, [&](int, int row) -> Colour {
        if (c.periodic)
            return cycle[row % 3];
        return { std::uint8_t(row), std::uint8_t(row), std::uint8_t(row) };
    });
    EXPECT_EQ(ImageStitcher::bestOverlap(frames.previous, frames.next), c.expected);
}

INSTANTIATE_TEST_SUITE_P(ImageStitcher, RefinementTest,
    ::testing::Values(
        // Hit at 100 with score 0; 97 and 94 tie and come first, yet the hit stays.
        RefinementCase { "tieKeepsCoarseHit", true, 100, 100 },
        // Hit at 100 scores above 0; 93, 96 and 99 reach 0, the first of them wins.
        RefinementCase { "tieKeepsFirstLowerCandidate", true, 99, 93 },
        RefinementCase { "tieKeepsFirstLowerCandidateAtWindowStart", true, 98, 92 },
        // Slope: 100 scores 11, the hit is 92 (score 3); the true overlap is lower still.
        RefinementCase { "lowerCandidateBelowHit", false, 89, 89 },
        RefinementCase { "lowerCandidateAboveHit", false, 95, 95 }),
    [](const auto& info) { return std::string(info.param.name); });
