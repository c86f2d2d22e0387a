// How quickly the selection overlay appears after begin(mode:) on a 3840 × 2160 screen:
// the window-list query, the posted start, the screen's picture held beneath the dim when
// no compositor runs, the windows, and their first frame on the screen, read back from the
// X server. The goal is a median under 100 ms, the worst under 150 ms; after the overlay's
// warm period (its windows and pictures given back, as a minute after the last selection)
// under 150 ms. Each runs with and without a compositor (xcompmgr).

#include "Capture/SelectionOverlayController.h"
#include "platform/OverlayWindowSystem.h"
#include "platform/linux/XcbConnection.h"
#include "platform/linux/XcbDamageWatch.h"

#include "support/AwaitTask.h"
#include "support/TemporaryHome.h"
#include "support/XvfbServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

namespace {

// The desktop beneath: one grey window over the whole screen and a stack of smaller
// ones, so the window list has something to list.
const QColor desktopColour(200, 200, 200);
const QColor dimmedDesktop(150, 150, 150); // 0.25 of black over it
const QPoint probe(1200, 1500);

bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

bool screenShows(QColor colour)
{
    const QColor shown
        = QGuiApplication::primaryScreen()->grabWindow(0, probe.x(), probe.y(), 1, 1).toImage().pixelColor(0, 0);
    return std::abs(shown.red() - colour.red()) <= 2 && std::abs(shown.green() - colour.green()) <= 2;
}

std::vector<std::unique_ptr<QWidget>>& desktop()
{
    static std::vector<std::unique_ptr<QWidget>> windows;
    if (windows.empty()) {
        auto background = std::make_unique<QWidget>();
        background->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        background->setStyleSheet(QStringLiteral("background: rgb(200, 200, 200)"));
        background->setGeometry(0, 0, 3840, 2160);
        background->show();
        windows.push_back(std::move(background));
        for (int i = 0; i < 30; ++i) {
            auto window = std::make_unique<QWidget>();
            window->setWindowTitle(QStringLiteral("Document %1").arg(i));
            window->setGeometry(2000 + i * 20, 100 + i * 20, 800, 600);
            window->show();
            windows.push_back(std::move(window));
        }
        waitUntil([] { return screenShows(desktopColour); });
    }
    return windows;
}

// One selection per repetition, so the median is the median selection; the largest is
// the first after start-up, which pays for the memory the next ones reuse.
void configure(benchmark::internal::Benchmark* benchmark)
{
    benchmark->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(30)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

void runBeginToFirstFrame(benchmark::State& state, bool afterWarmPeriod = false)
{
    desktop();
    SelectionOverlayController& controller = SelectionOverlayController::shared();
    // As the program does shortly after it starts.
    static const bool prepared = [&] {
        AwaitTask::result(controller.prepare());
        return true;
    }();
    Q_UNUSED(prepared);
    for (auto _ : state) {
        if (afterWarmPeriod)
            controller.releaseWarmResources();
        const auto start = std::chrono::steady_clock::now();
        QCoro::Task<SelectionOutcome> task = controller.begin(SelectionMode::area);
        if (!waitUntil([] { return screenShows(dimmedDesktop); })) {
            state.SkipWithError("the overlay never appeared");
            break;
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());

        controller.handleRightClick();
        waitUntil([&] { return task.isReady(); });
        waitUntil([] { return screenShows(desktopColour); });
    }
}

void BM_BeginToFirstFrameWithoutCompositor(benchmark::State& state)
{
    if (OverlayWindowSystem::system().hasCompositor()) {
        state.SkipWithError("a compositor runs");
        return;
    }
    runBeginToFirstFrame(state);
}
BENCHMARK(BM_BeginToFirstFrameWithoutCompositor)->Apply(configure);

void BM_BeginToFirstFrameAfterWarmPeriodWithoutCompositor(benchmark::State& state)
{
    if (OverlayWindowSystem::system().hasCompositor()) {
        state.SkipWithError("a compositor runs");
        return;
    }
    runBeginToFirstFrame(state, true);
}
BENCHMARK(BM_BeginToFirstFrameAfterWarmPeriodWithoutCompositor)->Apply(configure);

// Started once for all repetitions: a compositor that starts redraws everything at first.
constexpr int compositorQuietMs = 500;
constexpr int compositorSettleLimitMs = 10000;
std::unique_ptr<QProcess>& compositor()
{
    static std::unique_ptr<QProcess> process;
    return process;
}

bool startCompositor(benchmark::State& state)
{
    if (!compositor()) {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("xcompmgr"));
        if (program.isEmpty()) {
            state.SkipWithError("xcompmgr is not installed");
            return false;
        }
        compositor() = std::make_unique<QProcess>();
        compositor()->start(program, {});
        if (!compositor()->waitForStarted()
            || !waitUntil([] { return OverlayWindowSystem::system().hasCompositor(); })) {
            state.SkipWithError("xcompmgr did not start");
            return false;
        }
        desktop();
        waitUntil([] { return screenShows(desktopColour); });
        // A compositor that has just started redraws the whole screen, and the server makes
        // its pictures: measured from the first selection on, that is its cost, not the
        // overlay's. It has settled once nothing on the screen has been drawn for a while.
        auto connection = std::make_shared<XcbConnection>(QByteArray());
        if (connection->isConnected()) {
            XcbDamageWatch watch(connection, { connection->root() });
            watch.waitUntilQuiet(compositorQuietMs, compositorSettleLimitMs);
        }
    }
    return true;
}

void BM_BeginToFirstFrameUnderCompositor(benchmark::State& state)
{
    if (startCompositor(state))
        runBeginToFirstFrame(state);
}
BENCHMARK(BM_BeginToFirstFrameUnderCompositor)->Apply(configure);

void BM_BeginToFirstFrameAfterWarmPeriodUnderCompositor(benchmark::State& state)
{
    if (startCompositor(state))
        runBeginToFirstFrame(state, true);
}
BENCHMARK(BM_BeginToFirstFrameAfterWarmPeriodUnderCompositor)->Apply(configure);

} // namespace

int main(int argc, char** argv)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    TemporaryHome home;
    XvfbServer xvfb(3840, 2160);
    if (!xvfb.isRunning())
        return 1;
    xvfb.exportDisplay();
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (compositor()) {
        compositor()->terminate();
        compositor()->waitForFinished(5000);
        compositor().reset();
    }
    desktop().clear();
    return 0;
}
