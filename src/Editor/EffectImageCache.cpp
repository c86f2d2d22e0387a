#include "Editor/EffectImageCache.h"

#include "Editor/AnnotationRenderer.h"

#include <QMutexLocker>

namespace {

// A blur or pixelation needs more than this many pixels of the image in each direction.
constexpr double minimumEffectSide = 2;

// The base-image pixels under an annotation (rows from the top), or nothing when too few.
std::optional<QRect> pixelRect(const QImage& baseImage, const Annotation& annotation)
{
    const int w = baseImage.width(), h = baseImage.height();
    const QRectF area = annotation.rect.intersected(QRectF(0, 0, w, h));
    if (!(area.width() > minimumEffectSide && area.height() > minimumEffectSide))
        return std::nullopt;
    // Bitmap rows count from the top; partly covered pixels are taken whole.
    return QRectF(area.x(), h - (area.y() + area.height()), area.width(), area.height())
        .toAlignedRect()
        .intersected(baseImage.rect());
}

} // namespace

EffectImageCache::EffectImageCache(const QImage& baseImage)
    : m_baseImage(baseImage)
{
}

std::optional<QImage> EffectImageCache::image(const Annotation& annotation)
{
    quint64 generation;
    {
        const QMutexLocker lock(&m_mutex);
        if (const auto cached = m_images.constFind(annotation.id); cached != m_images.cend())
            return *cached;
        generation = m_generation;
    }
    const std::optional<QImage> effect = make(m_baseImage, annotation);
    if (effect)
        insert(annotation.id, *effect, generation);
    return effect;
}

std::optional<QImage> EffectImageCache::cached(const QUuid& id) const
{
    const QMutexLocker lock(&m_mutex);
    if (const auto found = m_images.constFind(id); found != m_images.cend())
        return *found;
    return std::nullopt;
}

bool EffectImageCache::insert(const QUuid& id, const QImage& image, quint64 generation)
{
    const QMutexLocker lock(&m_mutex);
    if (generation < m_clearedAt || generation < m_removedAt.value(id, 0))
        return false;
    m_images.insert(id, image);
    return true;
}

void EffectImageCache::remove(const QUuid& id)
{
    const QMutexLocker lock(&m_mutex);
    m_removedAt.insert(id, ++m_generation);
    m_images.remove(id);
}

void EffectImageCache::clear()
{
    const QMutexLocker lock(&m_mutex);
    m_clearedAt = ++m_generation;
    m_removedAt.clear();
    // Swapped out so the images' memory goes back at once, not when the table is next filled.
    QHash<QUuid, QImage>().swap(m_images);
}

quint64 EffectImageCache::generation() const
{
    const QMutexLocker lock(&m_mutex);
    return m_generation;
}

qint64 EffectImageCache::pixelsUnder(const QImage& baseImage, const Annotation& annotation)
{
    const std::optional<QRect> pixels = pixelRect(baseImage, annotation);
    return pixels ? qint64(pixels->width()) * pixels->height() : 0;
}

std::optional<QImage> EffectImageCache::make(const QImage& baseImage, const Annotation& annotation)
{
    const std::optional<QRect> pixels = pixelRect(baseImage, annotation);
    if (!pixels)
        return std::nullopt;
    // The effects only read the region: a view of the base image's rows spares copying them into
    // fresh memory, which for a large region costs more than the effect itself.
    const int depth = baseImage.depth();
    const QImage region = depth >= 8 && depth % 8 == 0 && baseImage.colorCount() == 0 && !pixels->isEmpty()
        ? QImage(baseImage.constScanLine(pixels->y()) + qsizetype(pixels->x()) * (depth / 8), pixels->width(),
            pixels->height(), baseImage.bytesPerLine(), baseImage.format())
        : baseImage.copy(*pixels);
    if (region.isNull())
        return std::nullopt;
    return annotation.kind == AnnotationKind::blur ? AnnotationRenderer::blurImage(region)
                                                   : AnnotationRenderer::pixelateImage(region, pixelBlockSize);
}
