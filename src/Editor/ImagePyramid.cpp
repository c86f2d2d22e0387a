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

const QImage& ImagePyramid::levelFor(double scale)
{
    qsizetype level = 0;
    // Level k has 1 / 2^k of the original's pixels per side.
    for (double levelScale = 0.5; scale <= levelScale; levelScale /= 2) {
        const QImage& previous = m_levels.at(level);
        if (previous.width() < 2 || previous.height() < 2)
            break;
        ++level;
        if (level == m_levels.size()) {
            QImage half = previous.scaled(std::max(1, previous.width() / 2), std::max(1, previous.height() / 2),
                Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            if (half.isNull())
                return m_levels.at(level - 1);
            m_levels.append(drawable(half));
        }
    }
    return m_levels.at(level);
}
