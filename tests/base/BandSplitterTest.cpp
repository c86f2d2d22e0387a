/*
 * Checks BandSplitter's two contracts. run calls the callback exactly once for each band index
 * from 0 to bands-1, with worker indices below the smaller of bands and workers. firstRow splits a
 * row count into contiguous bands whose heights differ by at most one. A mutex guards the shared
 * sets because the callback may run on several threads at once.
 */
#include "base/BandSplitter.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

namespace {

TEST(BandSplitter, EveryBandRunsOnceOnAWorkerOfItsOwnRange)
{
    struct Case {
        int bands;
        int workers;
    };
    // The cases cover one band, more bands than workers, more workers than bands, and many bands
    // on few workers.
    for (const Case c : { Case { 1, 1 }, Case { 7, 3 }, Case { 3, 8 }, Case { 64, 4 } }) {
        std::mutex mutex;
        std::multiset<int> ran;
        std::set<int> workers;
        BandSplitter::run(c.bands, c.workers, [&](int band, int worker) {
            std::lock_guard lock(mutex);
            ran.insert(band);
            workers.insert(worker);
        });
        ASSERT_EQ(int(ran.size()), c.bands) << c.bands << " bands on " << c.workers;
        for (int band = 0; band < c.bands; ++band)
            EXPECT_EQ(ran.count(band), 1u) << band;
        EXPECT_GE(*workers.begin(), 0);
        // With 3 bands on 8 workers, for example, only worker indices 0 to 2 may appear.
        EXPECT_LT(*workers.rbegin(), std::min(c.bands, c.workers)) << "a worker has scratch of its own";
    }
}

TEST(BandSplitter, BandsCoverTheRowsInOrderWithoutGaps)
{
    for (const auto& [rows, bands] : { std::pair { 1080, 8 }, std::pair { 7, 3 }, std::pair { 5, 5 } }) {
        EXPECT_EQ(BandSplitter::firstRow(rows, 0, bands), 0);
        EXPECT_EQ(BandSplitter::firstRow(rows, bands, bands), rows);
        for (int band = 0; band < bands; ++band) {
            const int height
                = BandSplitter::firstRow(rows, band + 1, bands) - BandSplitter::firstRow(rows, band, bands);
            EXPECT_GE(height, rows / bands);
            EXPECT_LE(height, rows / bands + 1);
        }
    }
}

} // namespace
