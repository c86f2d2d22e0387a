#include "Editor/AnnotationLayers.h"

#include <QPainter>

#include <cmath>
#include <cstring>

namespace {

// How far a shift may be from whole pixels and still count as whole: the transforms are sums of
// the same doubles, so a whole shift comes out whole up to rounding.
constexpr double wholePixelTolerance = 1e-6;

// How far past its box an annotation's paint may reach, in line widths plus image pixels, and the
// pixels antialiasing adds.
constexpr double strokeReachFactor = 2;
constexpr double strokeReachExtra = 16;
constexpr double antialiasPixels = 2;

bool isWhole(double value)
{
    return std::abs(value - std::round(value)) < wholePixelTolerance;
}

// `image` moved by `shift` pixels, transparent where it uncovers nothing.
QImage shifted(const QImage& image, const QPoint& shift)
{
    QImage result(image.size(), image.format());
    if (result.isNull())
        return result;
    result.setDevicePixelRatio(image.devicePixelRatio());
    result.fill(Qt::transparent);
    const int width = image.width() - std::abs(shift.x());
    if (width <= 0)
        return result;
    const int bytesPerPixel = image.depth() / 8;
    const int fromX = std::max(0, -shift.x()), toX = std::max(0, shift.x());
    for (int y = std::max(0, shift.y()); y < std::min(image.height(), image.height() + shift.y()); ++y)
        std::memcpy(result.scanLine(y) + toX * bytesPerPixel,
            image.constScanLine(y - shift.y()) + fromX * bytesPerPixel, size_t(width) * size_t(bytesPerPixel));
    return result;
}

} // namespace

QImage AnnotationLayers::picture(const Key& key) const
{
    const QSize pixels(int(std::ceil(key.size.width() * key.devicePixelRatio)),
        int(std::ceil(key.size.height() * key.devicePixelRatio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(key.devicePixelRatio);
    image.fill(Qt::transparent);
    return image;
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
    const std::optional<QUuid>& excluded, const SetUp& setUp, const AnnotationRenderer::Effects& effects)
{
    if (matches(key, imageToPixels))
        return;
    if (const std::optional<QPoint> shift = wholeShift(key, imageToPixels)) {
        m_imageToPixels = imageToPixels;
        scroll(*shift, annotations, setUp, effects);
        return;
    }
    rebuild(key, imageToPixels, annotations, excluded, setUp, effects);
}

void AnnotationLayers::rebuild(const Key& key, const QTransform& imageToPixels, const QList<Annotation>& annotations,
    const std::optional<QUuid>& excluded, const SetUp& setUp, const AnnotationRenderer::Effects& effects)
{
    m_key = key;
    m_imageToPixels = imageToPixels;
    m_excluded = excluded;
    m_below = picture(key);
    m_above = excluded ? picture(key) : QImage();
    m_valid = true;
    draw(annotations, std::nullopt, setUp, effects);
}

void AnnotationLayers::scroll(const QPoint& shift, const QList<Annotation>& annotations, const SetUp& setUp,
    const AnnotationRenderer::Effects& effects)
{
    m_below = shifted(m_below, shift);
    if (!m_above.isNull())
        m_above = shifted(m_above, shift);
    const QRect all = m_below.rect();
    const QRect kept = all.translated(shift).intersected(all);
    if (kept.isEmpty()) {
        draw(annotations, std::nullopt, setUp, effects);
        return;
    }
    // The uncovered columns over the full height, then the uncovered rows beside them.
    const QRect strips[] = {
        QRect(QPoint(all.left(), all.top()), QPoint(kept.left() - 1, all.bottom())),
        QRect(QPoint(kept.right() + 1, all.top()), QPoint(all.right(), all.bottom())),
        QRect(QPoint(kept.left(), all.top()), QPoint(kept.right(), kept.top() - 1)),
        QRect(QPoint(kept.left(), kept.bottom() + 1), QPoint(kept.right(), all.bottom())),
    };
    for (const QRect& strip : strips) {
        if (!strip.isEmpty())
            draw(annotations, strip, setUp, effects);
    }
}

bool AnnotationLayers::mayReach(const Annotation& annotation, const QRect& pixels) const
{
    // A text's extent depends on its font; the clip keeps it out of the rest.
    if (annotation.kind == AnnotationKind::text)
        return true;
    // The box holds the points and the rectangle; the white underlay, round caps and an arrow's
    // head reach less than two widths and a little past it.
    const double margin = strokeReachFactor * annotation.lineWidth + strokeReachExtra;
    const QRectF reach = m_imageToPixels.mapRect(annotation.boundingBox().adjusted(-margin, -margin, margin, margin))
                             .adjusted(-antialiasPixels, -antialiasPixels, antialiasPixels, antialiasPixels);
    return reach.intersects(QRectF(pixels));
}

void AnnotationLayers::draw(const QList<Annotation>& annotations, const std::optional<QRect>& clip, const SetUp& setUp,
    const AnnotationRenderer::Effects& effects)
{
    if (m_below.isNull())
        return;
    QImage* target = &m_below;
    std::optional<QPainter> painter;
    const auto begin = [&] {
        painter.emplace(target);
        if (clip) {
            const double ratio = m_key.devicePixelRatio;
            painter->setClipRect(
                QRectF(clip->x() / ratio, clip->y() / ratio, clip->width() / ratio, clip->height() / ratio));
        }
        setUp(*painter);
    };
    begin();
    for (const Annotation& annotation : annotations) {
        if (annotation.id == m_excluded) {
            painter.reset();
            target = &m_above;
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
