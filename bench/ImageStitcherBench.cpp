// Stitching a long scrolling capture: 80 frames of 1600 × 1200 (an 800 × 600 point window
// at scale 2) half a frame apart, against the physical floor of copying the same bytes.
//
//   build/bench/ImageStitcherBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// Peak memory is the kernel's high-water mark of resident memory (VmHWM, reset through
// /proc/self/clear_refs) above what was resident before the stitch.
#include "Scrolling/ImageStitcher.h"
#include "support/SyntheticPage.h"

#include "ResidentMemory.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int frameWidth = 1600;
constexpr int frameHeight = 1200;
constexpr int frameCount = 80;
constexpr int scrollStep = frameHeight / 2;
constexpr double mebibyte = 1024.0 * 1024.0;

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Capture {
    QList<QImage> frames;
    double framesMebibytes = 0;
    double firstStitchSeconds = 0;
    double peakExtraMebibytes = 0;
    int stitchedHeight = 0;
    bool reproducesPage = false;
};

// Built once: making 600 MB of frames costs seconds on fresh memory.
Capture& capture()
{
    static Capture c = [] {
        Capture made;
        const QImage page = SyntheticPage::page(
            frameWidth, frameHeight + (frameCount - 1) * scrollStep, SyntheticPage::Texture::Soft, 42);
        for (int i = 0; i < frameCount; ++i)
            made.frames.append(SyntheticPage::frame(page, i * scrollStep, frameHeight));
        made.framesMebibytes = frameCount * double(frameWidth) * frameHeight * 4 / mebibyte;

        // The first stitch of the process also pays for memory the machine has never
        // handed out before; it is reported on its own.
        const long residentBefore = ResidentMemory::statusKilobytes("VmRSS:");
        ResidentMemory::resetPeak();
        const auto start = std::chrono::steady_clock::now();
        const std::optional<QImage> stitched = ImageStitcher::stitch(made.frames);
        made.firstStitchSeconds = seconds(start);
        made.peakExtraMebibytes = (ResidentMemory::statusKilobytes("VmHWM:") - residentBefore) / 1024.0;
        if (stitched) {
            made.stitchedHeight = stitched->height();
            const QImage expected = page.copy(0, 0, frameWidth, stitched->height());
            made.reproducesPage = stitched->convertToFormat(QImage::Format_RGB32) == expected;
        }
        return made;
    }();
    return c;
}

// Already-touched destinations for the floor copy: one for all frames, one canvas.
struct FloorBuffers {
    std::vector<char> frames;
    std::vector<char> canvas;
};

FloorBuffers& floorBuffers()
{
    static FloorBuffers buffers {
        std::vector<char>(std::size_t(frameCount) * frameWidth * frameHeight * 4, 1),
        std::vector<char>(std::size_t(ImageStitcher::heightCap) * frameWidth * 4, 1),
    };
    return buffers;
}

double copyFloorOnce()
{
    Capture& c = capture();
    FloorBuffers& buffers = floorBuffers();
    const auto start = std::chrono::steady_clock::now();
    std::size_t offset = 0;
    for (const QImage& frame : c.frames) {
        std::memcpy(buffers.frames.data() + offset, frame.constBits(), std::size_t(frame.sizeInBytes()));
        offset += std::size_t(frame.sizeInBytes());
    }
    // The canvas bytes, taken from the frames as the stitch takes them.
    std::memcpy(buffers.canvas.data(), buffers.frames.data(), buffers.canvas.size());
    benchmark::ClobberMemory();
    return seconds(start);
}

double floorSeconds()
{
    static const double best = [] {
        double fastest = 1e9;
        for (int i = 0; i < 5; ++i)
            fastest = std::min(fastest, copyFloorOnce());
        return fastest;
    }();
    return best;
}

void StitchEightyFrames(benchmark::State& state)
{
    Capture& c = capture();
    const double floor = floorSeconds();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::optional<QImage> stitched = ImageStitcher::stitch(c.frames);
        benchmark::DoNotOptimize(stitched);
        stitched.reset();
        const double elapsed = seconds(start);
        state.SetIterationTime(elapsed);
        total += elapsed;
    }
    const double mean = total / double(state.iterations());
    state.counters["height"] = c.stitchedHeight;
    state.counters["reproduces_page"] = c.reproducesPage ? 1 : 0;
    state.counters["floor_ms"] = floor * 1000;
    state.counters["x_floor"] = mean / floor;
    state.counters["first_stitch_ms"] = c.firstStitchSeconds * 1000;
    state.counters["peak_extra_MiB"] = c.peakExtraMebibytes;
    state.counters["frames_MiB"] = c.framesMebibytes;
}
BENCHMARK(StitchEightyFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The overlap search alone: the pairs the stitch compares before the height cap.
void OverlapSearchToTheCap(benchmark::State& state)
{
    Capture& c = capture();
    for (auto _ : state) {
        qint64 height = frameHeight;
        for (int i = 1; i < c.frames.size() && height <= ImageStitcher::heightCap; ++i) {
            const int overlap = ImageStitcher::bestOverlap(
                *ImageStitcher::rgbaBuffer(c.frames[i - 1]), *ImageStitcher::rgbaBuffer(c.frames[i]));
            height += frameHeight - overlap;
        }
        benchmark::DoNotOptimize(height);
    }
}
BENCHMARK(OverlapSearchToTheCap)->Unit(benchmark::kMillisecond);

// One plain copy of every frame plus the output canvas into memory already touched.
void CopyFloor(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(copyFloorOnce());
}
BENCHMARK(CopyFloor)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
