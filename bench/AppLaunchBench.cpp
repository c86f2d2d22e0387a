// The two waits a user of the running program feels, measured from outside the process on a
// private 1920×1080 Xvfb: start-up to the first registered shortcut, and a shortcut press to
// the saved full-screen PNG (editor and reveal off). The key press is timed on three screens:
// Xvfb's own root pattern (content 0), the desktop picture capture_bench paints (content 1,
// for figures beside its own), a window of photo-like noise filling the screen (content 2),
// and two screens ImageMagick paints, as bench/compare_screenshot_tools.sh does: its
// plasma:fractal, standing for wallpapers, photos, maps and games (content 3), and random pixels
// (content 4, the worst case for PNG).
//
//   build/bench/AppLaunchBench --benchmark_repetitions=1

#include "support/TemporaryHome.h"
#include "support/XTestKeyboard.h"
#include "support/XvfbServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRasterWindow>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

namespace {

constexpr quint32 key1 = '1';

// A full-screen window of photo-like pixels, painted once.
class PhotoWindow : public QRasterWindow {
public:
    PhotoWindow()
        : m_image(1920, 1080, QImage::Format_RGB32)
    {
        QRandomGenerator random(7);
        for (int y = 0; y < m_image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(m_image.scanLine(y));
            for (int x = 0; x < m_image.width(); ++x) {
                const int noise = int(random.bounded(48)) - 24;
                const int r = 128 + int(90 * std::sin(x / 97.0 + y / 143.0)) + noise;
                const int g = 128 + int(90 * std::sin(x / 61.0 - y / 89.0)) + noise;
                const int b = 128 + int(90 * std::cos((x + y) / 123.0)) + noise;
                row[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
            }
        }
        setFlags(Qt::FramelessWindowHint);
        setGeometry(0, 0, 1920, 1080);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, m_image); }

private:
    QImage m_image;
};

QString program()
{
    return QCoreApplication::applicationDirPath() + "/../src/brimlow-desktop";
}

void writeSettings(const TemporaryHome& home, const QByteArray& json)
{
    QDir().mkpath(home.configHome() + "/BrimlowDesktop");
    QFile file(home.configHome() + "/BrimlowDesktop/defaults.json");
    file.open(QIODevice::WriteOnly);
    file.write(json);
}

int captureCount(const TemporaryHome& home)
{
    return int(QDir(home.path() + "/Pictures/BrimlowDesktop").entryList({ "*.png" }, QDir::Files).size());
}

void stop(QProcess& app)
{
    app.terminate();
    if (!app.waitForFinished(5000)) {
        app.kill();
        app.waitForFinished(5000);
    }
}

void startupToFirstShortcut(benchmark::State& state)
{
    XTestKeyboard keyboard;
    for (auto _ : state) {
        TemporaryHome home;
        writeSettings(home, R"({"hasConfiguredLaunchAtLogin": true, "openEditorAfterCapture": false})");
        QProcess app;
        app.setProgram(program());
        app.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        app.start();
        bool registered = false;
        while (!registered && timer.elapsed() < 20000 && app.state() != QProcess::NotRunning)
            registered = keyboard.tapIsTakenByAGrab(key1, { XTestKeyboard::controlL, XTestKeyboard::shiftL });
        const qint64 ns = timer.nsecsElapsed();
        if (!registered)
            state.SkipWithError("the program did not register its shortcut");
        state.SetIterationTime(double(ns) / 1e9);
        stop(app);
    }
}

// Paints the root window with an ImageMagick picture of the screen's size.
bool paintWithImageMagick(const QStringList& picture)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/screen.ppm";
    if (QProcess::execute(QStringLiteral("convert"),
            QStringList { "-size", "1920x1080", "-seed", "19" } + picture + QStringList { "-depth", "8", file })
        != 0)
        return false;
    // display sets the root's background and then exits with status 1 all the same.
    QProcess::execute(QStringLiteral("display"), { "-window", "root", file });
    return true;
}

void keyPressToSavedFile(benchmark::State& state)
{
    std::unique_ptr<PhotoWindow> photo;
    if (state.range(0) == 1
        && QProcess::execute(QCoreApplication::applicationDirPath() + "/capture_bench", { "--paint" }) != 0) {
        state.SkipWithError("capture_bench --paint failed");
        return;
    }
    if ((state.range(0) == 3 && !paintWithImageMagick({ "plasma:fractal" }))
        || (state.range(0) == 4 && !paintWithImageMagick({ "xc:", "+noise", "Random" }))) {
        state.SkipWithError("ImageMagick could not paint the screen");
        return;
    }
    if (state.range(0) == 2) {
        photo = std::make_unique<PhotoWindow>();
        photo->show();
        for (int i = 0; i < 50; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
    }
    TemporaryHome home;
    writeSettings(
        home, R"({"hasConfiguredLaunchAtLogin": true, "openEditorAfterCapture": false, "revealAfterSave": false})");
    QProcess app;
    app.setProgram(program());
    app.setStandardErrorFile(QProcess::nullDevice());
    app.start();
    XTestKeyboard keyboard;
    QElapsedTimer timer;
    timer.start();
    bool registered = false;
    while (!registered && timer.elapsed() < 20000)
        registered = keyboard.tapIsTakenByAGrab(key1, { XTestKeyboard::controlL, XTestKeyboard::shiftL });
    while (captureCount(home) < 1 && timer.elapsed() < 20000)
        QThread::msleep(5);
    if (!registered || captureCount(home) < 1) {
        state.SkipWithError("the program did not start capturing");
        stop(app);
        return;
    }
    for (auto _ : state) {
        const int before = captureCount(home);
        QElapsedTimer press;
        press.start();
        keyboard.tap(key1, { XTestKeyboard::controlL, XTestKeyboard::shiftL });
        while (captureCount(home) == before && press.elapsed() < 10000)
            QThread::usleep(200);
        state.SetIterationTime(double(press.nsecsElapsed()) / 1e9);
        QThread::msleep(50); // let the program settle between presses
    }
    stop(app);
}

} // namespace

BENCHMARK(startupToFirstShortcut)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(keyPressToSavedFile)
    ->ArgName("content")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

int main(int argc, char** argv)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    TemporaryHome outer; // XDG_RUNTIME_DIR and friends for the server and the program
    XvfbServer xvfb(1920, 1080, 24);
    if (!xvfb.isRunning())
        return 1;
    xvfb.exportDisplay();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
