#pragma once

#include "Editor/Annotation.h"

#include <QHash>
#include <QImage>
#include <QUuid>

#include <optional>

// The blurred or pixelated base-image pixels under each blur or pixelate annotation, made once and
// kept until the annotation or the history changes (the owner says so through remove() and clear()).
class EffectImageCache {
public:
    // Pixelation blocks are this many image pixels on a side.
    static constexpr qint64 pixelBlockSize = 14;

    explicit EffectImageCache(const QImage& baseImage);

    // Nothing when 2 pixels or less of the annotation lie on the image in either direction.
    std::optional<QImage> image(const Annotation& annotation);
    void remove(const QUuid& id) { m_images.remove(id); }
    void clear() { m_images.clear(); }

private:
    const QImage m_baseImage;
    QHash<QUuid, QImage> m_images;
};
