#pragma once

#include "Editor/Annotation.h"
#include "Editor/AnnotationRenderer.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QUuid>

#include <functional>
#include <optional>

class QPainter;

// The canvas's finished annotations, drawn once into two transparent images of the canvas's size
// and reused by every paint until something they show changes. Stroking hundreds of paths costs
// far more than copying one picture, and most paints (the crop being dragged, the selection, the
// window being exposed) change no annotation. While one annotation is moved or resized, it is left
// out: the annotations under it make the lower image, those over it the upper one, and only the
// moving one is drawn afresh on each step.
class AnnotationLayers {
public:
    // Everything the pictures depend on besides the annotations' order and content, which the
    // generation stands for: the owner counts a new generation for every change it does not
    // make itself to the one annotation left out.
    struct Key {
        quint64 generation = 0;
        QSize size;
        double devicePixelRatio = 1;
        double zoom = 1;
        QSizeF pan;
        QRectF visible;
        std::optional<QUuid> editing;
        bool operator==(const Key&) const = default;
    };
    // Sets a painter on a picture up like the canvas's own: one unit one image pixel, y up.
    using SetUp = std::function<void(QPainter&)>;

    bool matches(const Key& key) const { return m_valid && m_key == key; }
    // Draws the pictures for `key`, leaving `excluded` out (the moving annotation, if any) and
    // skipping the text annotation being edited.
    void rebuild(const Key& key, const QList<Annotation>& annotations, const std::optional<QUuid>& excluded,
        const SetUp& setUp, const AnnotationRenderer::Effects& effects);
    void invalidate() { m_valid = false; }

    const QImage& below() const { return m_below; }
    const QImage& above() const { return m_above; }
    // The annotation left out of the pictures, which the canvas draws between them.
    std::optional<QUuid> excluded() const { return m_excluded; }

private:
    QImage picture(const Key& key) const;

    bool m_valid = false;
    Key m_key;
    std::optional<QUuid> m_excluded;
    QImage m_below;
    QImage m_above;
};
