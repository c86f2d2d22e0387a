#include "Editor/AnnotationLayers.h"

#include "Editor/ImageShift.h"
#include "base/BandSplitter.h"
#include "base/LargeImage.h"

#include <QHash>
#include <QPainter>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

#include <atomic>
#include <cmath>
#include <cstring>
#include <latch>
#include <memory>
#include <mutex>

namespace {

// How far a shift may be from whole pixels and still count as whole: the transforms are sums of
// the same doubles, so a whole shift comes out whole up to rounding.
constexpr double wholePixelTolerance = 1e-6;

// How far past its box an annotation's paint may reach, in line widths plus image pixels, and the
// pixels antialiasing adds.
constexpr double strokeReachFactor = 2;
constexpr double strokeReachExtra = 16;
constexpr double antialiasPixels = 2;
// A full redraw paints bands of the pictures side by side on up to this many threads, each band
// at least this many pixels high.
constexpr int maximumBands = 4;
constexpr int minimumBandRows = 64;
// Glyphs may reach past their font's box by a fraction of the font size.
constexpr double textOverhangFactor = 0.5;

bool isWhole(double value)
{
    return std::abs(value - std::round(value)) < wholePixelTolerance;
}

// The threads that draw the bands besides the calling one. They stay for the life of the
// program, unlike BandSplitter's: a thread of its own loads its fonts afresh, which costs a first
// paint more than its text takes to draw.
QThreadPool& bandThreads()
{
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(maximumBands - 1);
        pool.setExpiryTimeout(-1);
        return true;
    }();
    Q_UNUSED(configured);
    return pool;
}

// Draws one annotation of each kind that loads something (a font, the glow's blur, the stroker)
// into a scratch picture.
void drawSamples()
{
    QImage scratch(96, 96, QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
    QPainter painter(&scratch);
    Annotation text(AnnotationKind::text);
    text.text = QStringLiteral("Ag1");
    text.fontSize = 24;
    text.rect = QRectF(4, 4, 80, 36);
    Annotation step(AnnotationKind::step);
    step.stepNumber = 1;
    step.fontSize = 24;
    step.rect = QRectF(40, 40, 48, 48);
    Annotation arrow(AnnotationKind::arrow);
    arrow.startPoint = QPointF(4, 4);
    arrow.endPoint = QPointF(90, 60);
    for (const Annotation& sample : { text, step, arrow })
        AnnotationRenderer::draw(painter, sample, nullptr);
}

// Counts the band threads that have drawn their samples.
std::latch& preparedThreads()
{
    static std::latch latch(maximumBands - 1);
    return latch;
}

std::atomic<bool> preparing = false;

} // namespace

QImage AnnotationLayers::picture(const Key& key, QImage reused) const
{
    const QSize pixels(int(std::ceil(key.size.width() * key.devicePixelRatio)),
        int(std::ceil(key.size.height() * key.devicePixelRatio)));
    // The old picture's memory serves again while the size stays: fresh memory costs a fault per page.
    QImage image = reused.size() == pixels && reused.format() == QImage::Format_ARGB32_Premultiplied
        ? std::move(reused)
        : LargeImage::uninitialized(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(key.devicePixelRatio);
    image.fill(Qt::transparent);
    return image;
}

void AnnotationLayers::prepareThreads()
{
    static std::once_flag once;
    std::call_once(once, [] {
        preparing = true;
        // Each sample waits for the others to start, so every thread of the pool draws one.
        auto started = std::make_shared<std::latch>(maximumBands - 1);
        for (int i = 0; i < maximumBands - 1; ++i) {
            bandThreads().start([started] {
                started->arrive_and_wait();
                drawSamples();
                preparedThreads().count_down();
            });
        }
    });
}

void AnnotationLayers::awaitPreparedThreads()
{
    if (preparing)
        preparedThreads().wait();
}

bool AnnotationLayers::matches(const Key& key, const QTransform& imageToPixels) const
{
    return m_valid && m_key == key && m_imageToPixels == imageToPixels;
}

std::optional<QPoint> AnnotationLayers::wholeShift(const Key& key, const QTransform& imageToPixels) const
{
    if (!m_valid || !(m_key == key) || m_below.isNull())
        return std::nullopt;
    const QTransform& old = m_imageToPixels;
    const bool sameScale = imageToPixels.m11() == old.m11() && imageToPixels.m12() == old.m12()
        && imageToPixels.m21() == old.m21() && imageToPixels.m22() == old.m22();
    const double dx = imageToPixels.dx() - old.dx(), dy = imageToPixels.dy() - old.dy();
    if (!sameScale || !isWhole(dx) || !isWhole(dy))
        return std::nullopt;
    return QPoint(int(std::lround(dx)), int(std::lround(dy)));
}

std::optional<QTransform> AnnotationLayers::standIn(const Key& key, const QTransform& imageToPixels) const
{
    // Moving the pictures is exact and about as cheap.
    if (!m_valid || m_below.isNull() || matches(key, imageToPixels) || wholeShift(key, imageToPixels))
        return std::nullopt;
    // Only the view may differ: the same annotations on a canvas of the same size.
    Key sameView = key;
    sameView.zoom = m_key.zoom;
    if (!(sameView == m_key) || !imageToPixels.isInvertible())
        return std::nullopt;
    return m_imageToPixels.inverted() * imageToPixels;
}

void AnnotationLayers::update(const Key& key, const QTransform& imageToPixels, const QList<Annotation>& annotations,
    const std::optional<QUuid>& excluded, const SetUp& setUp, const AnnotationRenderer::Effects& effects,
    const std::function<void()>& meanwhile)
{
    // Pictures that match are left alone: moving them by nothing would still rewrite every row.
    const bool current = matches(key, imageToPixels);
    const std::optional<QPoint> shift = current ? std::nullopt : wholeShift(key, imageToPixels);
    if (!current && !shift) {
        rebuild(key, imageToPixels, annotations, excluded, setUp, effects, meanwhile);
        return;
    }
    if (meanwhile)
        meanwhile();
    if (shift) {
        m_imageToPixels = imageToPixels;
        scroll(*shift, annotations, setUp, effects);
    }
}

void AnnotationLayers::rebuild(const Key& key, const QTransform& imageToPixels, const QList<Annotation>& annotations,
    const std::optional<QUuid>& excluded, const SetUp& setUp, const AnnotationRenderer::Effects& effects,
    const std::function<void()>& meanwhile)
{
    m_key = key;
    m_imageToPixels = imageToPixels;
    m_excluded = excluded;
    m_below = picture(key, std::move(m_below));
    m_above = excluded ? picture(key, std::move(m_above)) : QImage();
    m_valid = true;
    drawInBands(annotations, setUp, effects, meanwhile);
}

void AnnotationLayers::scroll(const QPoint& shift, const QList<Annotation>& annotations, const SetUp& setUp,
    const AnnotationRenderer::Effects& effects)
{
    ImageShift::shift(m_below, shift);
    if (!m_above.isNull())
        ImageShift::shift(m_above, shift);
    for (const QRect& strip : ImageShift::uncovered(m_below.rect(), shift))
        draw(annotations, strip, setUp, effects);
}

bool AnnotationLayers::mayReach(const Annotation& annotation, const QRect& pixels) const
{
    QRectF box = annotation.boundingBox();
    double margin = strokeReachFactor * annotation.lineWidth + strokeReachExtra;
    double devicePixels = antialiasPixels;
    if (annotation.kind == AnnotationKind::text) {
        // The letters' box, a little more for glyphs that overhang it, and the glow around them.
        const std::optional<QRectF> letters = AnnotationRenderer::textBox(annotation, &m_below);
        if (!letters)
            return false;
        box = letters->united(annotation.rect);
        margin = textOverhangFactor * annotation.fontSize;
        devicePixels += AnnotationRenderer::textGlowReach();
    }
    // The box holds the points and the rectangle; the white underlay, round caps and an arrow's
    // head reach less than two widths and a little past it.
    const QRectF reach = m_imageToPixels.mapRect(box.adjusted(-margin, -margin, margin, margin))
                             .adjusted(-devicePixels, -devicePixels, devicePixels, devicePixels);
    return reach.intersects(QRectF(pixels));
}

void AnnotationLayers::draw(const QList<Annotation>& annotations, const std::optional<QRect>& clip, const SetUp& setUp,
    const AnnotationRenderer::Effects& effects)
{
    if (m_below.isNull())
        return;
    drawInto(m_below, m_above, 0, clip, true, annotations, setUp, effects);
}

void AnnotationLayers::drawInto(QImage& below, QImage& above, int firstRow, const std::optional<QRect>& clip,
    bool clipPainter, const QList<Annotation>& annotations, const SetUp& setUp,
    const AnnotationRenderer::Effects& effects) const
{
    const double ratio = m_key.devicePixelRatio;
    QImage* target = &below;
    std::optional<QPainter> painter;
    const auto begin = [&] {
        painter.emplace(target);
        if (clip && clipPainter) {
            painter->setClipRect(QRectF(
                clip->x() / ratio, (clip->y() - firstRow) / ratio, clip->width() / ratio, clip->height() / ratio));
        }
        setUp(*painter);
        // A band of the pictures starts `firstRow` pixels down.
        if (firstRow != 0)
            painter->setTransform(painter->transform() * QTransform::fromTranslate(0, -firstRow / ratio));
    };
    begin();
    for (const Annotation& annotation : annotations) {
        if (annotation.id == m_excluded) {
            painter.reset();
            target = &above;
            if (target->isNull())
                return;
            begin();
            continue;
        }
        // The open text field shows this one.
        if (annotation.kind == AnnotationKind::text && annotation.id == m_key.editing)
            continue;
        if (clip && !mayReach(annotation, *clip))
            continue;
        AnnotationRenderer::draw(*painter, annotation, effects);
    }
}

void AnnotationLayers::drawInBands(const QList<Annotation>& annotations, const SetUp& setUp,
    const AnnotationRenderer::Effects& effects, const std::function<void()>& meanwhile)
{
    const int height = m_below.height();
    const int bands = std::clamp(QThread::idealThreadCount(), 1, maximumBands);
    if (m_below.isNull() || bands == 1 || height < bands * minimumBandRows) {
        if (meanwhile)
            meanwhile();
        draw(annotations, std::nullopt, setUp, effects);
        return;
    }
    // The effect images come from the model, which only this thread may ask: ask it first.
    QHash<QUuid, std::optional<QImage>> prepared;
    for (const Annotation& annotation : annotations) {
        if (AnnotationKinds::isEffect(annotation.kind))
            prepared.insert(annotation.id, effects ? effects(annotation) : std::nullopt);
    }
    const AnnotationRenderer::Effects preparedEffects = [&prepared](const Annotation& a) -> std::optional<QImage> {
        const auto found = prepared.constFind(a.id);
        return found == prepared.cend() ? std::nullopt : *found;
    };
    // Each band paints its own rows of the two pictures, seen through images of its own that
    // share their memory.
    uchar* belowBits = m_below.bits();
    uchar* aboveBits = m_above.isNull() ? nullptr : m_above.bits();
    const qsizetype bytesPerLine = m_below.bytesPerLine();
    const auto drawBand = [&, this](int band) {
        const int top = BandSplitter::firstRow(height, band, bands);
        const int rows = BandSplitter::firstRow(height, band + 1, bands) - top;
        const auto view = [&](uchar* bits) {
            if (!bits)
                return QImage();
            QImage image(bits + top * bytesPerLine, m_below.width(), rows, bytesPerLine, m_below.format());
            image.setDevicePixelRatio(m_key.devicePixelRatio);
            return image;
        };
        QImage below = view(belowBits), above = view(aboveBits);
        drawInto(below, above, top, QRect(0, top, m_below.width(), rows), false, annotations, setUp, preparedEffects);
    };
    QSemaphore finished;
    // The other bands use this frame's locals: they are waited for however this thread leaves.
    const auto joined = qScopeGuard([&] { finished.acquire(bands - 1); });
    for (int band = 1; band < bands; ++band) {
        bandThreads().start([&, band] {
            const QSemaphoreReleaser done(finished);
            drawBand(band);
        });
    }
    if (meanwhile)
        meanwhile();
    drawBand(0);
}
