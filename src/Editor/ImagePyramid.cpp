#include "Editor/ImagePyramid.h"

#include <algorithm>

namespace {

// Formats the painter blends without converting first.
QImage drawable(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return image;
    default:
        return image.convertToFormat(
            image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    }
}

} // namespace

ImagePyramid::ImagePyramid(const QImage& image)
{
    m_levels.append(drawable(image));
}

qsizetype ImagePyramid::indexFor(double scale) const
{
    qsizetype level = 0;
    int width = m_levels.first().width(), height = m_levels.first().height();
    // Level k has 1 / 2^k of the original's pixels per side.
    for (double levelScale = 0.5; scale <= levelScale; levelScale /= 2) {
        if (width < 2 || height < 2)
            break;
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
        ++level;
    }
    return level;
}

const QImage& ImagePyramid::levelFor(double scale)
{
    const qsizetype wanted = indexFor(scale);
    while (m_levels.size() <= wanted) {
        const QImage& previous = m_levels.last();
        QImage half = previous.scaled(std::max(1, previous.width() / 2), std::max(1, previous.height() / 2),
            Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (half.isNull())
            break;
        m_levels.append(drawable(half));
    }
    return m_levels.at(std::min(wanted, m_levels.size() - 1));
}

bool ImagePyramid::hasLevelFor(double scale) const
{
    return indexFor(scale) < m_levels.size();
}

const QImage& ImagePyramid::madeLevelFor(double scale) const
{
    return m_levels.at(std::min(indexFor(scale), m_levels.size() - 1));
}
