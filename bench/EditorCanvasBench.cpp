// Speed of the editor's canvas while the user works: one full paint of a 4K capture at the zoom
// that fits it into the editor window, with 200 annotations of every kind (5 blurs, their images
// already made), and one drag step of a moved annotation (the event, the model update and the
// repaint it causes). The window is the one the editor opens for a 3840 × 2160 capture on a
// 1920 × 1080 screen: its canvas is about 1422 × 833 points.
//
// A paint reuses the annotations drawn by the paint before it unless the view or the annotations
// changed; BM_CanvasPaintAfterPan and BM_CanvasPaintAfterZoom measure the paints after the view
// moved, and the idle counters of the latter the paint that draws every annotation afresh.
//
// Each benchmark reports the median and the 95th percentile of its iterations as counters;
// the goals are a first paint under 50 ms and every other paint under 16 ms at the 95th percentile.

#include "support/FakeEditorEnvironment.h"

#include "Editor/Annotation.h"
#include "Editor/AnnotationCanvasView.h"
#include "Editor/EditorViewModel.h"
#include "Settings/AppSettings.h"
#include "base/NotificationCenter.h"
#include "base/SystemLog.h"
#include "base/UserDefaults.h"
#include "platform/fake/FakeAlertPresenter.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeLoginItemService.h"
#include "platform/fake/FakeSavePanel.h"
#include "platform/fake/FakeWorkspace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Samples per figure: a fixed count, not a minimum time, so the idle work that the timed part
// leaves out (the repaint after a zoom step) cannot stretch a run to minutes. Enough for a
// steady median and 95th percentile.
constexpr int samples = 300;
constexpr int zoomSamples = 120;

constexpr int imageWidth = 3840;
constexpr int imageHeight = 2160;
const QSize canvasSize(1422, 833);

// A desktop-like 4K picture: a gradient, windows with title bars, rows of text.
QImage capture()
{
    QImage image(imageWidth, imageHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, imageWidth, imageHeight);
    sky.setColorAt(0, QColor(40, 90, 160));
    sky.setColorAt(1, QColor(230, 140, 70));
    painter.fillRect(image.rect(), sky);
    QRandomGenerator random(7);
    QFont font = painter.font();
    font.setPixelSize(14);
    painter.setFont(font);
    for (int window = 0; window < 8; ++window) {
        const QRect frame(int(random.bounded(imageWidth * 2 / 3)), int(random.bounded(imageHeight * 2 / 3)),
            imageWidth / 3, imageHeight / 3);
        painter.fillRect(frame, Qt::white);
        painter.fillRect(QRect(frame.topLeft(), QSize(frame.width(), 32)), QColor(210, 212, 216));
        painter.setPen(QColor(30, 30, 30));
        for (int y = frame.y() + 50; y < frame.bottom() - 8; y += 19)
            painter.drawText(
                frame.x() + 12, y, QStringLiteral("The quick brown fox jumps over the lazy dog %1").arg(y));
    }
    return image;
}

// 200 annotations spread over the image: 5 blurs and 195 of the other kinds in turn.
QList<Annotation> annotations()
{
    QRandomGenerator random(11);
    auto point
        = [&] { return QPointF(100 + random.bounded(imageWidth - 400), 100 + random.bounded(imageHeight - 300)); };
    const AnnotationKind kinds[] = { AnnotationKind::rectangle, AnnotationKind::line, AnnotationKind::arrow,
        AnnotationKind::pen, AnnotationKind::text, AnnotationKind::step, AnnotationKind::pixelate };
    QList<Annotation> list;
    for (int i = 0; i < 200; ++i) {
        Annotation a(i < 5 ? AnnotationKind::blur : kinds[i % std::size(kinds)]);
        const QPointF p = point();
        a.color = QColor::fromHsv(int(random.bounded(360)), 220, 230);
        a.lineWidth = 4 + random.bounded(8);
        a.rect = QRectF(p, QSizeF(120 + random.bounded(300), 80 + random.bounded(200)));
        a.startPoint = p;
        a.endPoint = p + QPointF(random.bounded(400) - 200, random.bounded(400) - 200);
        switch (a.kind) {
        case AnnotationKind::pen:
            for (int k = 0; k < 40; ++k)
                a.points.append(p + QPointF(k * 6, 30 * std::sin(k / 4.0)));
            break;
        case AnnotationKind::text:
            a.text = QStringLiteral("Note %1: check this").arg(i);
            a.fontSize = 32;
            a.rect.setSize(QSizeF(260, 48));
            break;
        case AnnotationKind::step:
            a.stepNumber = i;
            a.rect.setSize(QSizeF(64, 64));
            break;
        default:
            break;
        }
        list.append(a);
    }
    return list;
}

struct Editor : FakeEditorEnvironment {
    std::unique_ptr<EditorViewModel> model;
    std::unique_ptr<AnnotationCanvasView> canvas;
    QImage target { canvasSize, QImage::Format_ARGB32_Premultiplied };

    Editor()
    {
        model
            = std::make_unique<EditorViewModel>(capture(), QStringLiteral("Active display"), std::nullopt, services());
        for (const Annotation& a : annotations())
            model->add(a);
        model->setSelectedAnnotationID(std::nullopt);
        canvas = std::make_unique<AnnotationCanvasView>(*model);
        canvas->resize(canvasSize);
        canvas->show(); // fits the image
        // The blur and pixelation images exist before the user's next paint: make them now.
        for (const Annotation& a : model->annotations())
            if (a.kind == AnnotationKind::blur || a.kind == AnnotationKind::pixelate)
                model->effectImage(a);
    }

    // One full paint of the canvas, as the window system asks for it.
    void paint() { canvas->render(&target); }

    void send(QEvent::Type type, const QPointF& imagePoint, Qt::MouseButtons buttons)
    {
        const QPointF local = canvas->widgetToView().map(canvas->canvasGeometry().viewPoint(imagePoint));
        QMouseEvent event(type, local, canvas->mapToGlobal(local),
            type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas.get(), &event);
    }
};

Editor& editor()
{
    static Editor instance;
    return instance;
}

// The median and the 95th percentile of `milliseconds`, as counters named with `prefix`.
void reportPercentiles(benchmark::State& state, std::vector<double>& milliseconds, const std::string& prefix)
{
    std::sort(milliseconds.begin(), milliseconds.end());
    state.counters[prefix + "median_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters[prefix + "p95_ms"] = milliseconds[std::min(milliseconds.size() - 1, milliseconds.size() * 95 / 100)];
}

void report(benchmark::State& state, std::vector<double>& milliseconds)
{
    reportPercentiles(state, milliseconds, "");
    state.counters["zoom"] = editor().model->zoom();
}

// The zero-timer a paint with stand-ins starts, then the exact repaint it asks for.
double idleRepaint()
{
    QElapsedTimer timer;
    timer.start();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return timer.nsecsElapsed() / 1e6;
}

void reportIdle(benchmark::State& state, std::vector<double>& idle)
{
    reportPercentiles(state, idle, "idle_");
}

// The first paint of a fresh canvas, and the idle turn after it that replaces any stand-in.
void BM_CanvasFirstPaint(benchmark::State& state)
{
    std::vector<double> times, idle;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh canvas: its halved copies of the image are made on its first paint.
        editor().canvas = std::make_unique<AnnotationCanvasView>(*editor().model);
        editor().canvas->resize(canvasSize);
        editor().canvas->show();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        editor().paint();
        times.push_back(timer.nsecsElapsed() / 1e6);
        state.PauseTiming();
        idle.push_back(idleRepaint());
        state.ResumeTiming();
    }
    report(state, times);
    reportIdle(state, idle);
}
BENCHMARK(BM_CanvasFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_CanvasPaint(benchmark::State& state)
{
    editor().paint();
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        editor().paint();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    report(state, times);
}
BENCHMARK(BM_CanvasPaint)->Unit(benchmark::kMillisecond)->Iterations(samples);

// A paint after a pan step of one point.
void BM_CanvasPaintAfterPan(benchmark::State& state)
{
    Editor& e = editor();
    std::vector<double> times;
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        e.model->setPanOffset(QSizeF(step++ % 2, 0));
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        e.paint();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    e.model->setPanOffset(QSizeF(0, 0));
    report(state, times);
}
BENCHMARK(BM_CanvasPaintAfterPan)->Unit(benchmark::kMillisecond)->Iterations(samples);

// A paint after one zoom step (the wheel with Ctrl, one pinch event), and the paint the canvas
// makes on the next idle turn of the event loop if the first one was a stand-in.
void BM_CanvasPaintAfterZoom(benchmark::State& state)
{
    Editor& e = editor();
    const double fit = e.model->zoom();
    const QPointF around(canvasSize.width() / 3.0, canvasSize.height() / 2.0);
    e.paint();
    std::vector<double> times, idle;
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        e.canvas->setZoom(step++ % 2 ? fit : fit * 1.1, around);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        e.paint();
        times.push_back(timer.nsecsElapsed() / 1e6);
        state.PauseTiming();
        idle.push_back(idleRepaint());
        state.ResumeTiming();
    }
    e.canvas->applyFit();
    report(state, times);
    reportIdle(state, idle);
}
BENCHMARK(BM_CanvasPaintAfterZoom)->Unit(benchmark::kMillisecond)->Iterations(zoomSamples);

// Moving a rectangle with the select tool: each step is one drag event and the paint it asks for.
void BM_CanvasDragStep(benchmark::State& state)
{
    Editor& e = editor();
    const Annotation* moved = nullptr;
    for (const Annotation& a : e.model->annotations())
        if (a.kind == AnnotationKind::rectangle)
            moved = &a;
    const QPointF start = moved->rect.center();
    e.model->setTool(AnnotationTool::select);
    // Start from layers that hold every annotation, as after any other change.
    e.model->setPanOffset(QSizeF(1, 0));
    e.paint();
    e.model->setPanOffset(QSizeF(0, 0));
    e.paint();
    e.send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    e.paint();
    // The first step records the undo step, which drops the cached effect images, and draws the
    // annotations under and over the moving one afresh.
    QElapsedTimer first;
    first.start();
    e.send(QEvent::MouseMove, start + QPointF(1, 1), Qt::LeftButton);
    e.paint();
    const double firstStep = first.nsecsElapsed() / 1e6;
    std::vector<double> times;
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        e.send(QEvent::MouseMove, start + QPointF(10 * (step % 50), 5 * (step % 50)), Qt::LeftButton);
        e.paint();
        times.push_back(timer.nsecsElapsed() / 1e6);
        ++step;
    }
    e.send(QEvent::MouseButtonRelease, start, Qt::NoButton);
    report(state, times);
    state.counters["first_step_ms"] = firstStep;
}
BENCHMARK(BM_CanvasDragStep)->Unit(benchmark::kMillisecond)->Iterations(samples);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Tool changes are logged; the benchmark measures the canvas, not the journal.
    SystemLog::setSinkForTesting([](const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    editor().canvas.reset();
    benchmark::Shutdown();
    return 0;
}
