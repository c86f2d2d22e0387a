// A whole scrolling capture of a 1600 × 1200 window through 80 frames, on a fake stream and
// a fake wheel whose waits take no time: what the capture itself costs per step beyond the
// 0.7 s wait after each scroll, how long the stitch takes, and the peak memory of the whole
// capture (frames kept, the tap's newest frame, the stitched image).
//
//   build/bench/ScrollCaptureBench
//
// Peak memory is the kernel's high-water mark of resident memory (VmHWM, reset through
// /proc/self/clear_refs) above what was resident before the capture started; the page the
// fake window shows is made before that and not counted.
#include "Capture/CaptureEngine.h"
#include "Capture/DisplayCoordinator.h"
#include "Scrolling/FrameMatcher.h"
#include "Scrolling/ScrollCaptureController.h"
#include "Scrolling/ScrollClock.h"
#include "base/NotificationCenter.h"
#include "platform/fake/FakeAlertPresenter.h"
#include "platform/fake/FakeCaptureStreamFactory.h"
#include "platform/fake/FakePermissionService.h"
#include "platform/fake/FakeScreenCaptureBackend.h"
#include "platform/fake/FakeScreenProvider.h"
#include "platform/fake/FakeScrollEventSender.h"
#include "support/SyntheticPage.h"
#include "support/WaitFor.h"

#include "ResidentMemory.h"

#include <QApplication>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int frameWidth = 1600;
constexpr int frameHeight = 1200;
constexpr int notchRows = 100;
constexpr double mebibyte = 1024.0 * 1024.0;

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Waits pass on the next turn of the event loop.
class InstantClock : public ScrollClock {
public:
    void schedule(int, QObject* context, std::function<void()> fire) override
    {
        QTimer::singleShot(0, context, std::move(fire));
    }
};

struct Result {
    int frames = 0;
    int steps = 0;
    double stepMilliseconds = 0;
    double stitchMilliseconds = 0;
    double peakExtraMebibytes = 0;
    int stitchedHeight = 0;
};

Result captureOnce(const QImage& page)
{
    FakeScreenCaptureBackend backend;
    CaptureEngine engine(backend);
    NotificationCenter notifications;
    FakeScreenProvider screens;
    screens.setScreens({ FakeScreenProvider::screen(1, QRectF(0, 0, 3200, 2400), 1.0) });
    DisplayCoordinator displays(screens, notifications);
    backend.content.displays = { DisplayRecord { 1, QRectF(0, 0, 3200, 2400), 3200, 2400 } };
    FakeCaptureStreamFactory streams;
    FakeScrollEventSender scroller;
    FakePermissionService permissions;
    FakeAlertPresenter alerts;
    InstantClock clock;

    int offset = 0;
    Clock::duration pageTime {};
    Clock::duration stitchTime {};
    Clock::time_point stitchStart;
    const auto show = [&] {
        FakeCaptureStream* stream = streams.lastStream();
        if (!stream || !stream->isCapturing())
            return;
        // What the window shows now, as the stream hands it over; not the capture's cost.
        const auto start = Clock::now();
        SampleBuffer sample;
        sample.kind = SampleBuffer::Kind::screen;
        sample.attachments
            = QList<QVariantMap> { { { SampleBuffer::frameStatusKey, int(SampleBuffer::FrameStatus::complete) } } };
        sample.image = SyntheticPage::frame(page, offset, frameHeight);
        pageTime += Clock::now() - start;
        stream->deliver(sample, CaptureStreamOutput::Type::screen);
    };
    scroller.onActivate = [&](quint32) { show(); };
    scroller.onScroll = [&](int notches) {
        offset = std::min(offset + notches * notchRows, int(page.height()) - frameHeight);
        show();
    };

    WindowRecord record;
    record.windowID = 7;
    record.frame = QRectF(0, 0, frameWidth, frameHeight);
    record.owningApplication = ApplicationRecord { 99, QStringLiteral("Reader"), QStringLiteral("reader") };
    WindowInfo window;
    window.id = 7;
    window.window = record;
    window.frame = QRectF(0, 2400 - frameHeight, frameWidth, frameHeight);
    window.appName = QStringLiteral("Reader");

    std::optional<QImage> delivered;
    ScrollCaptureController controller(
        ScrollCaptureController::Services { engine, displays, streams, scroller, permissions, alerts, clock,
            [window]() -> QCoro::Task<SelectionOutcome> { co_return SelectionOutcome::ofWindow(window); },
            [](QRectF, ScreenInfo) -> QCoro::Task<QImage> { co_return QImage(); },
            [](WindowInfo) -> QCoro::Task<QImage> { co_return QImage(); },
            []() -> QCoro::Task<QImage> { co_return QImage(); }, 1,
            [&](const QList<QImage>& frames) {
                stitchStart = Clock::now();
                FrameMatcher::Stitched stitched = FrameMatcher::stitchKeepingPart(frames);
                stitchTime = Clock::now() - stitchStart;
                return stitched;
            },
            {}, {} });
    QObject::connect(&controller, &ScrollCaptureController::deliverCaptured,
        [&](const QImage& image, const QString&) { delivered = image; });

    controller.beginSelection();
    waitFor([&] { return controller.target().has_value(); });
    const long residentBefore = ResidentMemory::statusKilobytes("VmRSS:");
    ResidentMemory::resetPeak();
    const auto start = Clock::now();
    controller.start();
    waitFor([&] { return delivered.has_value(); }, 600000);

    Result result;
    result.frames = controller.framesCollected();
    result.steps = int(scroller.scrolls.size());
    result.stepMilliseconds = 1000 * seconds(stitchStart - start - pageTime) / std::max(1, result.steps);
    result.stitchMilliseconds = 1000 * seconds(stitchTime);
    result.peakExtraMebibytes = (ResidentMemory::statusKilobytes("VmHWM:") - residentBefore) / 1024.0;
    result.stitchedHeight = delivered ? delivered->height() : 0;
    return result;
}

void WholeCaptureOfEightyFrames(benchmark::State& state)
{
    static const QImage page = SyntheticPage::page(
        frameWidth, frameHeight + 80 * 6 * notchRows + notchRows, SyntheticPage::Texture::Crisp, 7);
    Result result;
    for (auto _ : state) {
        result = captureOnce(page);
        state.SetIterationTime(result.stepMilliseconds * result.steps / 1000 + result.stitchMilliseconds / 1000);
    }
    state.counters["frames"] = result.frames;
    state.counters["steps"] = result.steps;
    state.counters["step_ms"] = result.stepMilliseconds;
    state.counters["stitch_ms"] = result.stitchMilliseconds;
    state.counters["peak_extra_MiB"] = result.peakExtraMebibytes;
    state.counters["frames_MiB"] = result.frames * double(frameWidth) * frameHeight * 4 / mebibyte;
    state.counters["stitched_rows"] = result.stitchedHeight;
}
// The first repetition is the one to read for memory: later ones reuse what the allocator
// kept from the one before, so their resident high-water mark rises less.
BENCHMARK(WholeCaptureOfEightyFrames)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
