// Speed of what the editor computes while the user waits: the blur and pixelation made when a
// blur or pixelate annotation is released, and the flattened image made on copy and save. The
// blur's accuracy is measured against an exact separable Gaussian computed here in double precision.
//
// With BRIMLOW_BENCH_OUT set to a folder, also writes a small region of the test image and our
// blurs of it there, for bench/editor-blur-vs-imagemagick.sh to compare with ImageMagick.

#include "support/FakeEditorEnvironment.h"

#include "Editor/Annotation.h"
#include "Editor/AnnotationRenderer.h"
#include "Editor/EditorViewModel.h"
#include "Editor/GaussianBlur.h"
#include "Settings/AppSettings.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "platform/fake/FakeAlertPresenter.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeLoginItemService.h"
#include "platform/fake/FakeSavePanel.h"
#include "platform/fake/FakeWorkspace.h"

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// A desktop-like picture: windows full of small text, a toolbar of coloured icons, a gradient, a
// photo-like noisy area and fine stripes (the hardest case for blurring at reduced resolution).
QImage syntheticScreen(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(236, 238, 241));
    QRandomGenerator random(20240601);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, width, height);
    sky.setColorAt(0, QColor(40, 90, 160));
    sky.setColorAt(1, QColor(230, 140, 70));
    painter.fillRect(QRect(0, 0, width, height / 5), sky);
    QFont font = painter.font();
    for (int window = 0; window < 6; ++window) {
        const QRect frame(
            int(random.bounded(width * 2 / 3)), int(random.bounded(height * 2 / 3)), width / 3, height / 3);
        painter.fillRect(frame, Qt::white);
        painter.fillRect(QRect(frame.topLeft(), QSize(frame.width(), 28)), QColor(210, 212, 216));
        for (int icon = 0; icon < 8; ++icon)
            painter.fillRect(QRect(frame.x() + 8 + icon * 26, frame.y() + 4, 20, 20),
                QColor::fromHsv(int(random.bounded(360)), 200, 220));
        font.setPixelSize(11 + window % 4);
        painter.setFont(font);
        painter.setPen(QColor(30, 30, 30));
        for (int y = frame.y() + 44; y < frame.bottom() - 8; y += font.pixelSize() + 5)
            painter.drawText(frame.x() + 10, y,
                QStringLiteral("The quick brown fox jumps over the lazy dog 0123456789 %1").arg(y * 7919 % 100003));
    }
    // Photo-like: smooth blobs plus grain.
    const QRect photo(width / 2, height / 2, width / 3, height / 3);
    for (int blob = 0; blob < 40; ++blob) {
        painter.setBrush(QColor::fromHsv(int(random.bounded(360)), 120, 60 + int(random.bounded(180))));
        painter.setPen(Qt::NoPen);
        const int r = 10 + int(random.bounded(photo.width() / 4 + 1));
        painter.drawEllipse(
            QPoint(photo.x() + int(random.bounded(photo.width())), photo.y() + int(random.bounded(photo.height()))), r,
            r);
    }
    painter.end();
    for (int y = photo.top(); y <= photo.bottom() && y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = photo.left(); x <= photo.right() && x < width; ++x) {
            const int grain = int(random.bounded(21)) - 10;
            const QColor c(row[x]);
            row[x] = qRgb(std::clamp(c.red() + grain, 0, 255), std::clamp(c.green() + grain, 0, 255),
                std::clamp(c.blue() + grain, 0, 255));
        }
    }
    // Stripes of periods 2 to 19 pixels, black on white.
    for (int y = height * 4 / 5; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int period = 2 + (x * 18 / std::max(width, 1));
            row[x] = (x % period) < period / 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        }
    }
    return image;
}

const QImage& screen4K()
{
    static const QImage image = syntheticScreen(3840, 2160);
    return image;
}

// A part of the test picture with text, icons, a photo-like area and stripes in it.
QImage region(int width, int height)
{
    const QImage& screen = screen4K();
    return screen.copy(
        QRect(std::min(840, screen.width() - width), std::min(1600, screen.height() - height), width, height));
}

double partSigma(const QImage& image)
{
    return std::max(image.height() / 30.0, 8.0);
}

// The exact Gaussian: every pixel of a zero-padded premultiplied image convolved with the whole
// kernel (cut at 4 sigma), in double precision, rows then columns.
QImage referenceBlur(const QImage& source, double sigma, const QMargins& m)
{
    const QImage src = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = src.width(), h = src.height();
    const int outW = w + m.left() + m.right(), outH = h + m.top() + m.bottom();
    const int radius = int(std::ceil(4 * sigma));
    std::vector<double> kernel(std::size_t(2 * radius + 1));
    double sum = 0;
    for (int k = -radius; k <= radius; ++k)
        sum += kernel[std::size_t(k + radius)] = std::exp(-double(k) * k / (2 * sigma * sigma));
    for (double& weight : kernel)
        weight /= sum;
    std::vector<double> rows(std::size_t(outW) * std::size_t(h) * 4, 0.0);
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        double* out = rows.data() + std::size_t(y) * std::size_t(outW) * 4;
        for (int x = 0; x < outW; ++x) {
            const int sx = x - m.left();
            for (int k = std::max(-radius, -sx); k <= std::min(radius, w - 1 - sx); ++k) {
                const QRgb p = in[sx + k];
                const double weight = kernel[std::size_t(k + radius)];
                out[4 * x + 0] += weight * qBlue(p);
                out[4 * x + 1] += weight * qGreen(p);
                out[4 * x + 2] += weight * qRed(p);
                out[4 * x + 3] += weight * qAlpha(p);
            }
        }
    }
    QImage result(outW, outH, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> line(std::size_t(outW) * 4);
    for (int y = 0; y < outH; ++y) {
        std::fill(line.begin(), line.end(), 0.0);
        const int sy = y - m.top();
        for (int k = std::max(-radius, -sy); k <= std::min(radius, h - 1 - sy); ++k) {
            const double weight = kernel[std::size_t(k + radius)];
            const double* in = rows.data() + std::size_t(sy + k) * std::size_t(outW) * 4;
            for (std::size_t i = 0; i < line.size(); ++i)
                line[i] += weight * in[i];
        }
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < outW; ++x) {
            const auto channel
                = [&](int c) { return std::clamp(int(std::lround(line[4 * std::size_t(x) + c])), 0, 255); };
            out[x] = qRgba(channel(2), channel(1), channel(0), channel(3));
        }
    }
    return result;
}

struct Difference {
    double psnr;
    int maxError;
};

Difference compare(const QImage& a, const QImage& b)
{
    double squares = 0;
    int maxError = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const quint8*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const quint8*>(b.constScanLine(y));
        for (int i = 0; i < a.width() * 4; ++i) {
            const int d = int(p[i]) - int(q[i]);
            squares += d * d;
            maxError = std::max(maxError, std::abs(d));
        }
    }
    const double mse = squares / (double(a.width()) * a.height() * 4);
    return { mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse), maxError };
}

QMargins partMargins(const QImage& image, double sigma)
{
    const int mx = int(std::lround(0.02 * (image.width() + 6 * sigma)));
    const int my = int(std::lround(0.02 * (image.height() + 6 * sigma)));
    return QMargins(mx, my, mx, my);
}

void BM_BlurImage(benchmark::State& state)
{
    const QImage image = region(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(AnnotationRenderer::blurImage(image));
    state.counters["sigma"] = partSigma(image);
    state.counters["reduction"] = GaussianBlur::reductionFor(partSigma(image));
    state.counters["Mpx/s"] = benchmark::Counter(
        double(image.width()) * image.height() * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BlurImage)->Args({ 1000, 1000 })->Args({ 3840, 2160 })->Unit(benchmark::kMillisecond);

// The same image and sigma through the exact reference and our blur: PSNR over every channel of
// the result (soft transparent rim included) and the largest error in levels of 255.
void BM_BlurAccuracy(benchmark::State& state)
{
    const QImage image = region(int(state.range(0)), int(state.range(1)));
    const double sigma = partSigma(image);
    const QMargins margins = partMargins(image, sigma);
    QImage exact;
    for (auto _ : state)
        exact = referenceBlur(image, sigma, margins);
    const Difference d = compare(*AnnotationRenderer::blurImage(image), exact);
    state.counters["sigma"] = sigma;
    state.counters["PSNR_dB"] = d.psnr;
    state.counters["max_err"] = d.maxError;
}
BENCHMARK(BM_BlurAccuracy)->Args({ 1000, 1000 })->Args({ 3840, 2160 })->Unit(benchmark::kMillisecond)->Iterations(1);

// The region the ImageMagick comparison blurs, at the goal's sigma 72 and at the sigma its
// height gives (8): our blur against the exact one, no rim.
void BM_BlurRegion(benchmark::State& state)
{
    const QImage image = region(320, 180);
    const double sigma = double(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(GaussianBlur::apply(image, sigma));
    const Difference d = compare(GaussianBlur::apply(image, sigma), referenceBlur(image, sigma, {}));
    state.counters["PSNR_dB"] = d.psnr;
    state.counters["max_err"] = d.maxError;
}
BENCHMARK(BM_BlurRegion)->Arg(72)->Arg(8)->Unit(benchmark::kMillisecond);

// The blocks made when a pixelate annotation is released: linear in the pixel count (sizes past
// 4K are painted afresh rather than cut from the 4K screen).
void BM_PixelateImage(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    const QImage image = width > 3840 || height > 2160 ? syntheticScreen(width, height) : region(width, height);
    for (auto _ : state)
        benchmark::DoNotOptimize(AnnotationRenderer::pixelateImage(image, 14));
    state.counters["ns_per_pixel"] = benchmark::Counter(
        double(width) * height, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PixelateImage)
    ->Args({ 1000, 1000 })
    ->Args({ 1920, 1080 })
    ->Args({ 3840, 2160 })
    ->Args({ 7680, 4320 })
    ->Unit(benchmark::kMillisecond);

// Drawing a released pixelation of the whole 4K screen one pixel per pixel, as the flattened
// image does: the blocks are widened to full size here.
void BM_PixelateDraw(benchmark::State& state)
{
    const std::optional<QImage> blocks = AnnotationRenderer::pixelateImage(screen4K(), 14);
    Annotation annotation(AnnotationKind::pixelate);
    annotation.rect = QRectF(0, 0, 3840, 2160);
    const AnnotationRenderer::Effects effects = [&](const Annotation&) { return blocks; };
    QImage target(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::black);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.translate(0, 2160);
        painter.scale(1, -1);
        AnnotationRenderer::draw(painter, annotation, effects);
    }
}
BENCHMARK(BM_PixelateDraw)->Unit(benchmark::kMillisecond);

// Flattening a 4K capture with 50 annotations of every kind, 5 of them blurs and 5 pixelations,
// as on the first copy or save after editing: the effect images are made afresh each time.
using CompositeFixture = FakeEditorEnvironment;

QList<Annotation> mixedAnnotations()
{
    QList<Annotation> list;
    QRandomGenerator random(7);
    const auto point = [&] { return QPointF(random.bounded(3600.0) + 100, random.bounded(1900.0) + 100); };
    const AnnotationKind kinds[]
        = { AnnotationKind::rectangle, AnnotationKind::line, AnnotationKind::arrow, AnnotationKind::pen,
              AnnotationKind::text, AnnotationKind::step, AnnotationKind::blur, AnnotationKind::pixelate };
    for (int i = 0; i < 50; ++i) {
        // 5 blurs and 5 pixelations; the other 40 cycle through the drawn kinds.
        const AnnotationKind kind = i < 5 ? AnnotationKind::blur : i < 10 ? AnnotationKind::pixelate : kinds[i % 6];
        Annotation a(kind);
        a.startPoint = point();
        a.endPoint = a.startPoint + QPointF(random.bounded(400.0) - 200, random.bounded(300.0) - 150);
        a.rect = QRectF(a.startPoint, QSizeF(120 + random.bounded(500.0), 80 + random.bounded(300.0)));
        if (kind == AnnotationKind::step)
            a.rect.setSize(QSizeF(64, 64));
        a.text = QStringLiteral("Annotation %1").arg(i);
        a.stepNumber = i;
        for (int p = 0; p < 60; ++p)
            a.points.append(a.startPoint + QPointF(p * 4, 30 * std::sin(p / 5.0)));
        list.append(a);
    }
    return list;
}

void BM_CompositedImage(benchmark::State& state)
{
    CompositeFixture fixture;
    const QList<Annotation> annotations = mixedAnnotations();
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<EditorViewModel>(screen4K(), QString(), std::nullopt, fixture.services());
        for (const Annotation& a : annotations)
            model->add(a);
        state.ResumeTiming();
        benchmark::DoNotOptimize(model->compositedImage());
    }
}
BENCHMARK(BM_CompositedImage)->Unit(benchmark::kMillisecond);

// The same once the effect images are cached: a second copy or save without edits in between.
void BM_CompositedImageCached(benchmark::State& state)
{
    CompositeFixture fixture;
    EditorViewModel model(screen4K(), QString(), std::nullopt, fixture.services());
    for (const Annotation& a : mixedAnnotations())
        model.add(a);
    model.compositedImage();
    for (auto _ : state)
        benchmark::DoNotOptimize(model.compositedImage());
}
BENCHMARK(BM_CompositedImageCached)->Unit(benchmark::kMillisecond);

void writeComparisonFiles(const QString& folder)
{
    QDir().mkpath(folder);
    const QImage image = region(320, 180);
    image.save(folder + QStringLiteral("/region.png"));
    for (int sigma : { 72, 8 }) {
        GaussianBlur::apply(image, sigma).save(folder + QStringLiteral("/ours-sigma%1.png").arg(sigma));
        referenceBlur(image, sigma, {}).save(folder + QStringLiteral("/exact-sigma%1.png").arg(sigma));
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (const QString out = qEnvironmentVariable("BRIMLOW_BENCH_OUT"); !out.isEmpty())
        writeComparisonFiles(out);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
