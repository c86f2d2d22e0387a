#pragma once

#include "Editor/Annotation.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QUuid>

#include <optional>

// The blurred or pixelated base-image pixels under each blur or pixelate annotation, made once and
// kept until the annotation or the history changes (the owner says so through remove() and clear()).
// Safe to use from several threads: an export may flatten on a worker while the canvas paints.
class EffectImageCache {
public:
    // Pixelation blocks are this many image pixels on a side.
    static constexpr qint64 pixelBlockSize = 14;

    explicit EffectImageCache(const QImage& baseImage);

    // Nothing when 2 pixels or less of the annotation lie on the image in either direction.
    std::optional<QImage> image(const Annotation& annotation);
    // Only what is made already.
    std::optional<QImage> cached(const QUuid& id) const;
    // Keeps an image made elsewhere unless the cache was emptied or this annotation's image was
    // forgotten since `generation` was read; false when it was dropped.
    bool insert(const QUuid& id, const QImage& image, quint64 generation);
    void remove(const QUuid& id);
    void clear();
    // Counts remove() and clear() calls: an image made from an older state must not be kept.
    quint64 generation() const;

    // How many base-image pixels the annotation's effect reads.
    static qint64 pixelsUnder(const QImage& baseImage, const Annotation& annotation);
    // The effect image itself, made afresh; see image().
    static std::optional<QImage> make(const QImage& baseImage, const Annotation& annotation);

private:
    const QImage m_baseImage;
    mutable QMutex m_mutex;
    QHash<QUuid, QImage> m_images;
    quint64 m_generation = 0;
    quint64 m_clearedAt = 0;
    QHash<QUuid, quint64> m_removedAt;
};
