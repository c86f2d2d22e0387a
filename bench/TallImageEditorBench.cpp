// The editor with a long scrolling capture (1920 × 24,000) on a real X display: how many wheel
// notches it takes to go from its top to its bottom, the longest time the GUI thread stops
// answering while the image is copied, pasted by another program, saved and blurred whole, and the
// resident memory before, during and after. Then memory after twenty 1080p editors have been
// opened and closed. Run under an X server (Xvfb will do):
//
//   DISPLAY=:99 build/bench/TallImageEditorBench [rest-seconds]
//
// rest-seconds (default 60) is how long it waits after the editors close before the last figure.
// The program runs a copy of itself as the program that pastes.

#include "ResidentMemory.h"
#include "support/FakeEditorEnvironment.h"

#include "Editor/Annotation.h"
#include "Editor/AnnotationCanvasView.h"
#include "Editor/EditorContentView.h"
#include "Editor/EditorViewModel.h"
#include "Editor/EditorWindowController.h"
#include "platform/Clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <malloc.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Text on white in columns, like a long web page, with coloured boxes between paragraphs.
QImage longPage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font = painter.font();
    font.setPixelSize(15);
    painter.setFont(font);
    const QString line = QStringLiteral("The quick brown fox jumps over the lazy dog, 0123456789 times a day. ");
    for (int y = 20; y < height; y += 22) {
        if ((y / 22) % 40 == 0) {
            painter.fillRect(QRect(60, y, width - 120, 200), QColor::fromHsv((y / 7) % 360, 120, 230));
            y += 200;
            continue;
        }
        painter.setPen(QColor(30, 30, 30));
        painter.drawText(QPoint(60, y), line + line + line);
    }
    return image;
}

double megabytes(long kilobytes)
{
    return kilobytes / 1024.0;
}

void settle(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Waits, handling events, until `done` holds or `milliseconds` pass; false on time-out.
bool waitUntil(const std::function<bool()>& done, int milliseconds = 120000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The longest gap between the ticks of a 1 ms timer on the GUI thread while `operation` runs
// (started from the event loop) and until `done` holds: the longest the program stopped answering.
double longestStall(const std::function<void()>& operation, const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticker.start();
    bool started = false;
    QTimer::singleShot(5, [&] {
        operation();
        started = true;
    });
    waitUntil([&] { return started && done(); });
    ticker.stop();
    longest = std::max(longest, clock.nsecsElapsed() - last);
    return longest / 1e6;
}

int paste(int times)
{
    // A separate program asking for the image, as an image viewer or a chat window would.
    for (int i = 0; i < times; ++i) {
        const QByteArray data = QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/png"));
        std::printf("paste %d: %lld bytes\n", i + 1, static_cast<long long>(data.size()));
        if (data.isEmpty())
            return 1;
    }
    return 0;
}

struct Editors {
    FakeEditorEnvironment environment;
    EditorServices services()
    {
        return { environment.settings, Clipboard::system(), environment.savePanel, environment.alerts,
            environment.workspace };
    }
    std::unique_ptr<EditorWindowController> open(const QImage& image, const QString& subtitle)
    {
        auto editor = std::make_unique<EditorWindowController>(
            image, subtitle, QUrl::fromLocalFile(environment.dir.path() + "/auto.png"), services(), std::nullopt);
        editor->window()->show();
        waitUntil([&] { return editor->window()->isVisible(); });
        settle(300);
        return editor;
    }
};

// The C library's account: heap in live allocations and heap it holds from the system.
void reportHeap()
{
    const struct mallinfo2 heap = mallinfo2();
    std::printf(
        "  (heap: %.1f MB in use, %.1f MB held)\n", heap.uordblks / 1048576.0, (heap.arena + heap.hblkhd) / 1048576.0);
}

void report(const char* what, double value, const char* unit)
{
    std::printf("%-62s %10.1f %s\n", what, value, unit);
    std::fflush(stdout);
}

void tallImage(Editors& editors, int restSeconds, double rest)
{
    const int width = 1920, height = 24000;
    ResidentMemory::resetPeak();
    auto editor = editors.open(longPage(width, height), QStringLiteral("long page"));
    editor->window()->resize(1400, 1000);
    settle(300);
    AnnotationCanvasView* canvas = editor->contentView()->canvas();
    EditorViewModel& model = editor->viewModel();
    report("open, 1920 x 24000: resident memory", megabytes(ResidentMemory::statusKilobytes("VmRSS:")), "MB");

    // Notches from the top to the bottom at the fitted zoom and at 100 %.
    for (const double zoom : { 0.0, 1.0 }) {
        if (zoom > 0)
            canvas->setZoom(zoom, std::nullopt);
        else
            canvas->applyFit();
        QScrollBar* bar = nullptr;
        for (QScrollBar* each : editor->contentView()->findChildren<QScrollBar*>())
            if (each->orientation() == Qt::Vertical)
                bar = each;
        settle(50);
        int notches = 0;
        if (bar->isVisible()) {
            bar->setValue(bar->minimum());
            const QPointF at(canvas->width() / 2.0, canvas->height() / 2.0);
            while (bar->value() < bar->maximum() && notches < 100000) {
                QWheelEvent event(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
                QApplication::sendEvent(canvas, &event);
                ++notches;
            }
        }
        const double travel = bar->isVisible() ? bar->maximum() - bar->minimum() : 0;
        std::printf("%-62s %10d notches (%.0f view px; at 3 px a notch: %.0f)\n",
            zoom > 0 ? "wheel, top to bottom at 100 %" : "wheel, top to bottom fitted", notches, travel, travel / 3);
    }
    canvas->applyFit();
    settle(200);

    report("longest stall: copy (Ctrl+C)",
        longestStall([&] { model.copyImage(); },
            [] { return QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("image/png")); }),
        "ms");

    QProcess paster;
    paster.setProcessChannelMode(QProcess::ForwardedChannels);
    report("longest stall: three paste requests by another program",
        longestStall(
            [&] {
                paster.start(QCoreApplication::applicationFilePath(), { "--paste", "3" });
            },
            [&] { return paster.state() == QProcess::NotRunning; }),
        "ms");
    if (paster.exitCode() != 0)
        std::printf("  (the paste failed)\n");

    const QString target = editors.environment.dir.path() + "/saved.png";
    editors.environment.savePanel.answers = { target };
    report("longest stall: save (Ctrl+S) to a new file",
        longestStall([&] { model.saveAs(); }, [&] { return model.documentSaved(); }), "ms");
    std::printf("  (%lld bytes written)\n", static_cast<long long>(QFileInfo(target).size()));

    bool blurred = false;
    QObject::connect(&model, &EditorViewModel::effectImageReady, [&] { blurred = true; });
    Annotation blur(AnnotationKind::blur);
    blur.rect = QRectF(0, 0, width, height);
    report("longest stall: blur over the whole image, until shown",
        longestStall(
            [&] {
                model.add(blur);
                canvas->repaint();
            },
            [&] { return blurred; }),
        "ms");
    settle(500);
    report("longest stall: copy with the blur", longestStall([&] { model.copyImage(); }, [] { return true; }), "ms");

    report("peak resident memory with the long image open", megabytes(ResidentMemory::statusKilobytes("VmHWM:")), "MB");
    editors.environment.alerts.answers = { 1 }; // "Don't Save"
    editor->window()->close();
    editor.reset();
    // Our clipboard holds the encoded image until another program takes the clipboard.
    Clipboard::system().setText(QStringLiteral("done"));
    settle(2000);
    report("2 s after it closed", megabytes(ResidentMemory::statusKilobytes("VmRSS:")), "MB");
    settle(restSeconds * 1000);
    const double after = megabytes(ResidentMemory::statusKilobytes("VmRSS:"));
    std::printf("%-62s %10.1f MB (%+.1f MB against rest)\n", "after the rest period", after, after - rest);
    reportHeap();
}

void manyEditors(Editors& editors, int restSeconds, double rest)
{
    // Each with a capture of its own, as after twenty captures.
    std::vector<std::unique_ptr<EditorWindowController>> open;
    for (int i = 0; i < 20; ++i)
        open.push_back(editors.open(longPage(1920, 1080), QStringLiteral("screen %1").arg(i + 1)));
    const double all = megabytes(ResidentMemory::statusKilobytes("VmRSS:"));
    std::printf("%-62s %10.1f MB (%.1f MB each)\n", "twenty 1080p editors open", all, (all - rest) / 20);
    for (auto& editor : open)
        editor->window()->close();
    open.clear();
    settle(2000);
    report("2 s after they closed", megabytes(ResidentMemory::statusKilobytes("VmRSS:")), "MB");
    settle(restSeconds * 1000);
    const double after = megabytes(ResidentMemory::statusKilobytes("VmRSS:"));
    std::printf("%-62s %10.1f MB (%+.1f MB against rest)\n", "after the rest period", after, after - rest);
    reportHeap();
    // Where what stays lives, for a closer look: BRIMLOW_BENCH_SMAPS=file.
    if (const QString smaps = qEnvironmentVariable("BRIMLOW_BENCH_SMAPS"); !smaps.isEmpty()) {
        QFile in(QStringLiteral("/proc/self/smaps")), out(smaps);
        if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
            out.write(in.readAll());
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && QByteArray(argv[1]) == "--paste") {
        QGuiApplication app(argc, argv);
        return paste(QByteArray(argv[2]).toInt());
    }
    QApplication app(argc, argv);
    const int restSeconds = argc >= 2 ? QByteArray(argv[1]).toInt() : 60;
    Editors editors;
    // At rest: the program with one small editor opened and closed, as after its first capture.
    editors.open(longPage(800, 600), QStringLiteral("warm-up")).reset();
    settle(restSeconds * 1000 / 4 + 6000);
    const double rest = megabytes(ResidentMemory::statusKilobytes("VmRSS:"));
    report("at rest (after a first small editor)", rest, "MB");
    reportHeap();
    const QByteArray only = qgetenv("BRIMLOW_BENCH_ONLY");
    if (only.isEmpty() || only == "tall")
        tallImage(editors, restSeconds, rest);
    if (only.isEmpty() || only == "many")
        manyEditors(editors, restSeconds, rest);
    return 0;
}
