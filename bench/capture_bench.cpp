// Capture-to-saved-file on Xvfb screens of 1920×1080 and 3840×2160: the grab alone, PNG and
// JPEG encoding, and the whole quick-save path (content query, screenshot, encode, atomic
// write). bench/compare_screenshot_tools.sh runs it next to scrot and maim on the same screen.
//
//   capture_bench                 starts its own Xvfb servers and paints them
//   capture_bench --paint         paints the desktop picture onto $DISPLAY and exits
//   DISPLAY=:n capture_bench      measures on $DISPLAY for the size it has
#include "Capture/CaptureEngine.h"
#include "Settings/AppSettings.h"
#include "Utilities/ImageFileWriter.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "platform/ImageEncoder.h"
#include "platform/fake/FakeLoginItemService.h"
#include "platform/linux/XcbConnection.h"
#include "platform/linux/XcbScreenCaptureBackend.h"
#include "support/AwaitTask.h"
#include "support/XvfbServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <sys/resource.h>

namespace {

// A desktop as people capture it: windows with title bars, lines of text, controls, and one
// photo-like area. Deterministic, so every tool sees the same pixels.
QImage desktopPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(46, 52, 64));
    QPainter p(&image);
    QRandomGenerator random(7);
    const double s = height / 1080.0;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(int(13 * s));
    p.setFont(font);
    const QRect windows[] = { { int(40 * s), int(40 * s), int(1100 * s), int(700 * s) },
        { int(700 * s), int(300 * s), int(1150 * s), int(720 * s) } };
    for (const QRect& w : windows) {
        p.fillRect(w, QColor(250, 250, 250));
        p.fillRect(QRect(w.topLeft(), QSize(w.width(), int(32 * s))), QColor(225, 228, 232));
        p.setPen(QColor(40, 40, 40));
        p.drawText(w.adjusted(int(12 * s), int(8 * s), 0, 0), QStringLiteral("Quarterly report — Editor"));
        p.fillRect(
            QRect(w.left(), w.top() + int(32 * s), int(220 * s), w.height() - int(32 * s)), QColor(240, 242, 245));
        for (int line = 0; line * 20 * s < w.height() - 80 * s; ++line) {
            QString text;
            const int words = 6 + random.bounded(10);
            for (int i = 0; i < words; ++i)
                text += QString(3 + random.bounded(8), QChar(u'a' + random.bounded(26))) + QLatin1Char(' ');
            p.drawText(QPoint(w.left() + int(240 * s), w.top() + int((60 + line * 20) * s)), text);
            if (line % 5 == 0)
                p.drawText(QPoint(w.left() + int(16 * s), w.top() + int((60 + line * 20) * s)),
                    QStringLiteral("Folder %1").arg(line));
        }
        for (int b = 0; b < 4; ++b)
            p.fillRect(QRect(w.right() - int((110 + b * 100) * s), w.bottom() - int(40 * s), int(90 * s), int(28 * s)),
                b == 0 ? QColor(53, 132, 228) : QColor(222, 222, 222));
    }
    // A photo in a viewer: smooth shapes with sensor noise, the hardest part for PNG.
    const QRect photo(int(1200 * s), int(60 * s), int(640 * s), int(420 * s));
    for (int y = photo.top(); y <= photo.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = photo.left(); x <= photo.right(); ++x) {
            const double u = double(x - photo.left()) / photo.width(), v = double(y - photo.top()) / photo.height();
            const int n = random.bounded(12);
            line[x] = qRgb(int(120 + 100 * std::sin(u * 6 + v * 2)) + n, int(140 + 80 * std::cos(v * 5)) + n,
                int(90 + 60 * std::sin((u + v) * 9)) + n);
        }
    }
    return image;
}

void paintRoot(XcbConnection& connection)
{
    const QRect root = connection.rootRect();
    const QImage picture = desktopPicture(root.width(), root.height());
    xcb_connection_t* c = connection.get();
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, connection.root(), 0, nullptr);
    for (int top = 0; top < root.height(); top += 16) {
        const int rows = std::min(16, root.height() - top);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection.root(), gc, uint16_t(root.width()), uint16_t(rows), 0,
            int16_t(top), 0, connection.screen()->root_depth, uint32_t(root.width() * rows * 4),
            picture.constScanLine(top));
    }
    xcb_free_gc(c, gc);
    connection.sync();
}

// One painted screen of the wanted height: $DISPLAY when it has that size, else a server of our own.
struct Screen {
    std::unique_ptr<XvfbServer> server;
    QByteArray display;
    std::unique_ptr<XcbScreenCaptureBackend> backend;
    std::unique_ptr<CaptureEngine> engine;
    std::unique_ptr<XcbConnection> keepAlive; // the server resets when its last client leaves
};

Screen& screenOf(int height)
{
    static std::map<int, Screen> screens;
    Screen& screen = screens[height];
    if (screen.backend)
        return screen;
    const QByteArray outside = qgetenv("DISPLAY");
    if (!outside.isEmpty()) {
        XcbConnection probe(outside);
        if (probe.isConnected() && probe.rootRect().height() == height)
            screen.display = outside;
    }
    if (screen.display.isEmpty()) {
        screen.server = std::make_unique<XvfbServer>(height * 16 / 9, height);
        screen.display = screen.server->display().toLocal8Bit();
        screen.keepAlive = std::make_unique<XcbConnection>(screen.display);
        paintRoot(*screen.keepAlive);
    }
    screen.backend = std::make_unique<XcbScreenCaptureBackend>(screen.display);
    screen.engine = std::make_unique<CaptureEngine>(*screen.backend);
    return screen;
}

StreamConfiguration configurationOf(int height)
{
    return CaptureEngine::screenshotConfiguration(height * 16 / 9, height, false);
}

ContentFilter displayFilterOf(Screen& screen)
{
    const ShareableContent content = screen.backend->shareableContent();
    return screen.engine->displayFilter(content.displays.first(), content);
}

void Grab(benchmark::State& state)
{
    Screen& screen = screenOf(int(state.range(0)));
    const ContentFilter filter = displayFilterOf(screen);
    for (auto _ : state)
        benchmark::DoNotOptimize(screen.backend->captureImage(filter, configurationOf(int(state.range(0)))));
}

// Processor time of the whole process, every thread's, in milliseconds.
double processCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The encoder uses every core: on a busy machine its wall time depends on the neighbours,
// its total processor time ("cpu_all_ms") much less.
void EncodePng(benchmark::State& state)
{
    Screen& screen = screenOf(int(state.range(0)));
    const QImage image = screen.backend->captureImage(displayFilterOf(screen), configurationOf(int(state.range(0))));
    qint64 bytes = 0;
    const double cpuBefore = processCpuMs();
    for (auto _ : state)
        bytes = ImageEncoder::png(image)->size();
    state.counters["bytes"] = double(bytes);
    state.counters["cpu_all_ms"] = (processCpuMs() - cpuBefore) / double(state.iterations());
}

void EncodeJpeg(benchmark::State& state)
{
    Screen& screen = screenOf(int(state.range(0)));
    const QImage image = screen.backend->captureImage(displayFilterOf(screen), configurationOf(int(state.range(0))));
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = ImageEncoder::jpeg(image, 0.85)->size();
    state.counters["bytes"] = double(bytes);
}

// What the user waits for: content query, screenshot off the main thread, encode, write.
void QuickSave(benchmark::State& state)
{
    Screen& screen = screenOf(int(state.range(0)));
    QTemporaryDir dir;
    UserDefaults defaults(dir.path() + "/defaults.json");
    FakeLoginItemService loginItems;
    NotificationCenter notifications;
    AppSettings settings(defaults, loginItems, notifications);
    settings.setDestinationPath(dir.path() + "/shots");
    qint64 bytes = 0;
    for (auto _ : state) {
        const ShareableContent content = AwaitTask::result(screen.engine->shareableContent());
        const ContentFilter filter = screen.engine->displayFilter(content.displays.first(), content);
        const QImage image = AwaitTask::result(
            screen.engine->screenshot(filter, content.displays.first().width, content.displays.first().height, false));
        const QString path = ImageFileWriter::quickSave(image, settings, QDateTime::currentDateTime()).toLocalFile();
        state.PauseTiming();
        bytes = QFileInfo(path).size();
        QFile::remove(path);
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(bytes);
}

BENCHMARK(Grab)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EncodePng)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EncodeJpeg)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QuickSave)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--paint") {
        XcbConnection connection;
        if (!connection.isConnected())
            return 1;
        paintRoot(connection);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
