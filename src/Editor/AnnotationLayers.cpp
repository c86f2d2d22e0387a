#include "Editor/AnnotationLayers.h"

#include <QPainter>

#include <cmath>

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

void AnnotationLayers::rebuild(const Key& key, const QList<Annotation>& annotations,
    const std::optional<QUuid>& excluded, const SetUp& setUp, const AnnotationRenderer::Effects& effects)
{
    m_key = key;
    m_excluded = excluded;
    m_below = picture(key);
    m_above = excluded ? picture(key) : QImage();
    m_valid = true;
    if (m_below.isNull())
        return;
    QImage* target = &m_below;
    std::optional<QPainter> painter(std::in_place, target);
    setUp(*painter);
    for (const Annotation& annotation : annotations) {
        if (annotation.id == excluded) {
            painter.reset();
            target = &m_above;
            if (target->isNull())
                return;
            painter.emplace(target);
            setUp(*painter);
            continue;
        }
        // The open text field shows this one.
        if (annotation.kind == AnnotationKind::text && annotation.id == key.editing)
            continue;
        AnnotationRenderer::draw(*painter, annotation, effects);
    }
}
