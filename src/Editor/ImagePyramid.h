#pragma once

#include <QImage>
#include <QList>

// Halved copies of an image, made when first needed, so a large image can be drawn small at
// every zoom by scaling a nearby level by no more than half: cheap and without the shimmer of
// sampling a huge image sparsely.
class ImagePyramid {
public:
    explicit ImagePyramid(const QImage& image);

    // The smallest level that still has at least `scale` pixels per pixel of the original
    // (scale = 0.3 gives the half-size level). Level 0 is the image itself.
    const QImage& levelFor(double scale);
    // The size of the level levelFor(scale) gives, without making it.
    QSize levelSizeFor(double scale) const;
    const QImage& original() const { return m_levels.first(); }

private:
    QList<QImage> m_levels;
};
