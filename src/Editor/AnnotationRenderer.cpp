#include "Editor/AnnotationRenderer.h"

#include "Editor/GaussianBlur.h"
#include "Editor/Pixelation.h"
#include "Editor/SystemColor.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace {

constexpr double underlayWidthFactor = 2.6;
constexpr double underlayAlpha = 0.85;
constexpr double placeholderAlpha = 0.5;
constexpr double badgeInset = 2;
constexpr double badgeRingWidth = 3;
constexpr double badgeLabelFactor = 0.55;
// The glow around text: a shadow without offset of blur radius 3, white at 0.9, which the
// desktop's shadow draws as a Gaussian of half that radius in device pixels.
constexpr double glowSigma = 1.5;
constexpr int glowPadding = 6;
constexpr double glowAlpha = 0.9;
constexpr int textFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip;

// A frame with y pointing down whose origin is the image point (x, top): drawing text or images
// in it keeps them upright inside the y-up image coordinates.
QTransform downwardFrame(double x, double top)
{
    return QTransform(1, 0, 0, -1, x, top);
}

// The system font with `pixels` image pixels per em on the given device, whatever its resolution.
QFont systemFont(double pixels, QFont::Weight weight, const QPaintDevice* device)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setWeight(weight);
    font.setPointSizeF(pixels * 72.0 / device->logicalDpiY());
    return font;
}

QPen roundPen(const QColor& color, double width)
{
    return QPen(QBrush(color), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The points of the subpaths that never leave their start. Qt's stroker draws nothing for them,
// where a round cap shows a dot; drawStroke adds the dot.
QList<QPointF> pointSubpaths(const QPainterPath& path)
{
    QList<QPointF> points;
    std::optional<QPointF> start;
    bool stays = false;
    for (int i = 0; i <= path.elementCount(); ++i) {
        const bool ends = i == path.elementCount() || path.elementAt(i).isMoveTo();
        if (ends && start && stays)
            points.append(*start);
        if (i == path.elementCount())
            break;
        const QPointF p = path.elementAt(i);
        if (path.elementAt(i).isMoveTo()) {
            start = p;
            stays = true;
        } else if (p != *start) {
            stays = false;
        }
    }
    return points;
}

void drawStroke(
    QPainter& painter, const QPainterPath& path, const QList<QPointF>& dots, const QColor& color, double width)
{
    painter.strokePath(path, roundPen(color, width));
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (const QPointF& dot : dots)
        painter.drawEllipse(dot, width / 2, width / 2);
    painter.restore();
}

void drawStrokeWithUnderlay(QPainter& painter, const Annotation& annotation, const QPainterPath& path)
{
    const QList<QPointF> dots = pointSubpaths(path);
    QColor underlay(Qt::white);
    underlay.setAlphaF(underlayAlpha);
    drawStroke(painter, path, dots, underlay, underlayWidthFactor * annotation.lineWidth);
    drawStroke(painter, path, dots, annotation.color, annotation.lineWidth);
}

QPainterPath arrowPath(const Annotation& annotation)
{
    const QPointF s = annotation.startPoint, e = annotation.endPoint;
    QPainterPath path(s);
    path.lineTo(e);
    const QPointF delta = e - s;
    const double d = std::max(std::hypot(delta.x(), delta.y()), 0.001);
    const QPointF u = delta / d;
    const QPointF n(-u.y(), u.x());
    const double h = std::max(3.5 * annotation.lineWidth, 14.0);
    const double a = 0.45 * h;
    const QPointF base = e - u * h;
    path.moveTo(base + n * a);
    path.lineTo(e);
    path.lineTo(base - n * a);
    return path;
}

// Draws `text` laid out in `box` of `frame` as a soft white halo. The halo is made in device
// pixels, like the desktop's shadows, so it keeps its width at every zoom.
void drawGlow(QPainter& painter, const QTransform& frame, const QRectF& box, const QString& text, double fontSize)
{
    const qreal ratio = painter.device()->devicePixelRatioF();
    const QTransform toDevice = frame * painter.combinedTransform() * QTransform::fromScale(ratio, ratio);
    const QRect viewport(painter.viewport().topLeft() * ratio, painter.viewport().size() * ratio);
    const QRect area = toDevice.mapRect(box)
                           .toAlignedRect()
                           .adjusted(-glowPadding, -glowPadding, glowPadding, glowPadding)
                           .intersected(viewport.adjusted(-glowPadding, -glowPadding, glowPadding, glowPadding));
    if (area.isEmpty())
        return;
    // Nothing of it would show: a picture being drawn in strips clips most annotations away.
    if (painter.hasClipping()) {
        const QRectF clip
            = (painter.combinedTransform() * QTransform::fromScale(ratio, ratio)).mapRect(painter.clipBoundingRect());
        if (!clip.intersects(QRectF(area)))
            return;
    }
    QImage mask(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (mask.isNull())
        return;
    mask.fill(Qt::transparent);
    {
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::TextAntialiasing);
        maskPainter.setTransform(toDevice * QTransform::fromTranslate(-area.x(), -area.y()));
        maskPainter.setFont(systemFont(fontSize, QFont::DemiBold, &mask));
        maskPainter.setPen(Qt::white);
        maskPainter.drawText(box, textFlags, text);
    }
    QImage glow = GaussianBlur::apply(mask, glowSigma);
    if (glow.isNull())
        return;
    glow.setDevicePixelRatio(ratio);
    painter.save();
    painter.resetTransform();
    painter.setOpacity(painter.opacity() * glowAlpha);
    painter.drawImage(QPointF(area.topLeft()) / ratio, glow);
    painter.restore();
}

// Where text is laid out: its box in the downward frame, and the frame.
struct TextLayout {
    QFont font;
    QRectF box;
    QTransform frame;
};

// The size of `text` set in `font` on `device`. Measuring lays the text out, which costs more than
// drawing it; the canvas asks for the same texts on every paint and from every band of rows, so
// sizes are kept, for all threads, by what decides them.
QSizeF measuredSize(const QFont& font, const QPaintDevice* device, const QString& text)
{
    struct Key {
        QString text;
        QString font;
        int dpiX;
        int dpiY;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const { return qHashMulti(0, key.text, key.font, key.dpiX, key.dpiY); }
    };
    // Enough for every text of a busy image; past it the sizes are measured afresh.
    constexpr std::size_t capacity = 4096;
    static QMutex mutex;
    static std::unordered_map<Key, QSizeF, KeyHash> sizes;
    Key key { text, font.key(), device->logicalDpiX(), device->logicalDpiY() };
    {
        const QMutexLocker locker(&mutex);
        if (const auto found = sizes.find(key); found != sizes.end())
            return found->second;
    }
    const QSizeF size = QFontMetricsF(font, device).size(0, text);
    const QMutexLocker locker(&mutex);
    if (sizes.size() >= capacity)
        sizes.clear();
    sizes.emplace(std::move(key), size);
    return size;
}

TextLayout textLayout(const Annotation& annotation, const QPaintDevice* device)
{
    const QFont font = systemFont(annotation.fontSize, QFont::DemiBold, device);
    const QSizeF size = measuredSize(font, device, annotation.text);
    const QRectF& rect = annotation.rect;
    // Centred in the rectangle while it fits; a wider text starts at its left edge.
    const QRectF box(0, 0, std::max(rect.width(), size.width()), size.height());
    return { font, box, downwardFrame(rect.x(), rect.center().y() + size.height() / 2) };
}

void drawText(QPainter& painter, const Annotation& annotation)
{
    const auto [font, box, frame] = textLayout(annotation, painter.device());
    drawGlow(painter, frame, box, annotation.text, annotation.fontSize);
    painter.save();
    painter.setTransform(frame, true);
    painter.setFont(font);
    painter.setPen(annotation.color);
    painter.drawText(box, textFlags, annotation.text);
    painter.restore();
}

void drawStepBadge(QPainter& painter, const Annotation& annotation)
{
    const QRectF r = annotation.rect.adjusted(badgeInset, badgeInset, -badgeInset, -badgeInset);
    QPainterPath oval;
    oval.addEllipse(r);
    painter.fillPath(oval, annotation.color);
    painter.strokePath(oval, QPen(QBrush(Qt::white), badgeRingWidth));

    const double labelSize = badgeLabelFactor * r.width();
    if (!(labelSize > 0))
        return;
    const QString label = QString::number(annotation.stepNumber);
    const QFont font = systemFont(labelSize, QFont::Bold, painter.device());
    const QSizeF size = measuredSize(font, painter.device(), label);
    painter.save();
    painter.setTransform(downwardFrame(r.center().x() - size.width() / 2, r.center().y() + size.height() / 2), true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(QPointF(0, 0), size), textFlags, label);
    painter.restore();
}

void drawEffect(QPainter& painter, const Annotation& annotation, const AnnotationRenderer::Effects& effects)
{
    const std::optional<QImage> image = effects ? effects(annotation) : std::nullopt;
    const QRectF& rect = annotation.rect;
    if (!image || image->isNull()) {
        QColor placeholder = SystemColor::gray();
        placeholder.setAlphaF(placeholderAlpha);
        painter.fillRect(rect, placeholder);
        return;
    }
    painter.save();
    // Blocks stay crisp when stretched; a blur is smooth anyway.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, annotation.kind == AnnotationKind::blur);
    painter.setTransform(downwardFrame(rect.x(), rect.y() + rect.height()), true);
    Pixelation::draw(painter, QRectF(0, 0, rect.width(), rect.height()), *image);
    painter.restore();
}

} // namespace

std::optional<QRectF> AnnotationRenderer::textBox(const Annotation& annotation, const QPaintDevice* device)
{
    if (annotation.kind != AnnotationKind::text || annotation.text.isEmpty() || !(annotation.fontSize > 0))
        return std::nullopt;
    const TextLayout layout = textLayout(annotation, device);
    return layout.frame.mapRect(layout.box);
}

int AnnotationRenderer::textGlowReach()
{
    return glowPadding;
}

void AnnotationRenderer::draw(QPainter& painter, const Annotation& annotation, const Effects& effects)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    switch (annotation.kind) {
    case AnnotationKind::rectangle: {
        QPainterPath path;
        path.addRect(annotation.rect);
        drawStrokeWithUnderlay(painter, annotation, path);
        break;
    }
    case AnnotationKind::line: {
        QPainterPath path(annotation.startPoint);
        path.lineTo(annotation.endPoint);
        drawStrokeWithUnderlay(painter, annotation, path);
        break;
    }
    case AnnotationKind::arrow:
        drawStrokeWithUnderlay(painter, annotation, arrowPath(annotation));
        break;
    case AnnotationKind::pen: {
        if (annotation.points.size() < 2)
            break;
        QPainterPath path(annotation.points.first());
        for (qsizetype i = 1; i < annotation.points.size(); ++i)
            path.lineTo(annotation.points[i]);
        drawStrokeWithUnderlay(painter, annotation, path);
        break;
    }
    case AnnotationKind::text:
        if (!annotation.text.isEmpty() && annotation.fontSize > 0)
            drawText(painter, annotation);
        break;
    case AnnotationKind::step:
        drawStepBadge(painter, annotation);
        break;
    case AnnotationKind::blur:
    case AnnotationKind::pixelate:
        drawEffect(painter, annotation, effects);
        break;
    }
    painter.restore();
}

std::optional<QImage> AnnotationRenderer::blurImage(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    const double sigma = std::max(image.height() / 30.0, 8.0);
    // The blurred extent reaches three sigma past the image; the result keeps 2 % of it on each side.
    const int marginX = int(std::lround(0.02 * (image.width() + 6 * sigma)));
    const int marginY = int(std::lround(0.02 * (image.height() + 6 * sigma)));
    // Extended edges: a blur that faded out at its rim would let the sharp image beneath show
    // through wherever the area is narrow beside the blur's reach.
    QImage blurred = GaussianBlur::apply(
        image, sigma, QMargins(marginX, marginY, marginX, marginY), GaussianBlur::Edges::extended);
    if (blurred.isNull())
        return std::nullopt;
    return blurred;
}

std::optional<QImage> AnnotationRenderer::pixelateImage(const QImage& image, qint64 blockSize)
{
    if (blockSize < 1)
        return std::nullopt;
    // A block wider than any image is one block whatever its exact size.
    QImage pixelated = Pixelation::blocks(image, int(std::min<qint64>(blockSize, std::numeric_limits<int>::max())));
    if (pixelated.isNull())
        return std::nullopt;
    return pixelated;
}
