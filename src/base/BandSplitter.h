#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

// Splits work on one large image into bands that threads take in turn, the caller's thread
// among them: the one way the program spreads a single job over the cores.
namespace BandSplitter {

// Runs work(band, worker) for every band in 0 … bands − 1 on up to `workers` threads, the
// caller's as worker 0; each worker takes the next band left until none is. A thread that cannot
// be started leaves its share to the others: fewer threads only make it slower. `work` must not
// throw.
template <typename Work> void run(int bands, int workers, const Work& work)
{
    std::atomic<int> next { 0 };
    const auto loop = [&](int worker) {
        for (int band = next++; band < bands; band = next++)
            work(band, worker);
    };
    std::vector<std::thread> helpers;
    helpers.reserve(std::size_t(std::max(workers - 1, 0)));
    for (int worker = 1; worker < workers && worker < bands; ++worker) {
        try {
            helpers.emplace_back(loop, worker);
        } catch (const std::system_error&) {
            break;
        }
    }
    loop(0);
    for (std::thread& helper : helpers)
        helper.join();
}

// The first row of band `band` when `rows` rows are cut into `bands` bands of nearly one height;
// band `bands` gives the end.
inline int firstRow(int rows, int band, int bands)
{
    return int(static_cast<long long>(rows) * band / bands);
}

} // namespace BandSplitter
