#include "Editor/EffectImageCache.h"

#include "Editor/AnnotationRenderer.h"

namespace {

// A blur or pixelation needs more than this many pixels of the image in each direction.
constexpr double minimumEffectSide = 2;

} // namespace

EffectImageCache::EffectImageCache(const QImage& baseImage)
    : m_baseImage(baseImage)
{
}

std::optional<QImage> EffectImageCache::image(const Annotation& annotation)
{
    if (const auto cached = m_images.constFind(annotation.id); cached != m_images.cend())
        return *cached;
    const int w = m_baseImage.width(), h = m_baseImage.height();
    const QRectF area = annotation.rect.intersected(QRectF(0, 0, w, h));
    if (!(area.width() > minimumEffectSide && area.height() > minimumEffectSide))
        return std::nullopt;
    // Bitmap rows count from the top; partly covered pixels are taken whole.
    const QRect pixels = QRectF(area.x(), h - (area.y() + area.height()), area.width(), area.height())
                             .toAlignedRect()
                             .intersected(m_baseImage.rect());
    // The effects only read the region: a view of the base image's rows spares copying them into
    // fresh memory, which for a large region costs more than the effect itself.
    const int depth = m_baseImage.depth();
    const QImage region = depth >= 8 && depth % 8 == 0 && m_baseImage.colorCount() == 0 && !pixels.isEmpty()
        ? QImage(m_baseImage.constScanLine(pixels.y()) + qsizetype(pixels.x()) * (depth / 8), pixels.width(),
            pixels.height(), m_baseImage.bytesPerLine(), m_baseImage.format())
        : m_baseImage.copy(pixels);
    if (region.isNull())
        return std::nullopt;
    const std::optional<QImage> effect = annotation.kind == AnnotationKind::blur
        ? AnnotationRenderer::blurImage(region)
        : AnnotationRenderer::pixelateImage(region, pixelBlockSize);
    if (!effect)
        return std::nullopt;
    m_images.insert(annotation.id, *effect);
    return effect;
}
