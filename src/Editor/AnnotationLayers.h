#pragma once

#include "Editor/Annotation.h"
#include "Editor/AnnotationRenderer.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QTransform>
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
//
// A pan by whole device pixels moves the pictures and draws only the strips it uncovers. After a
// zoom, the pictures of the old zoom can stand in, scaled, until the canvas has time to draw them
// again (see standIn()).
class AnnotationLayers {
public:
    // Everything the pictures depend on besides the annotations' order and content, which the
    // generation stands for, and the pan: the owner counts a new generation for every change it
    // does not make itself to the one annotation left out.
    struct Key {
        quint64 generation = 0;
        QSize size;
        double devicePixelRatio = 1;
        double zoom = 1;
        QRectF visible;
        std::optional<QUuid> editing;
        bool operator==(const Key&) const = default;
    };
    // Sets a painter on a picture up like the canvas's own: one unit one image pixel, y up.
    using SetUp = std::function<void(QPainter&)>;

    // Readies the threads that draw bands, once per program, without waiting for them: each
    // loads the fonts and tools annotations are drawn with, which would otherwise fall on the
    // first paint. A canvas asks for it when it is made, well before its window first shows.
    static void prepareThreads();
    // Waits until the threads are ready, if they were asked to be; a canvas waits when it goes,
    // so no thread draws a sample after the application that owns the fonts.
    static void awaitPreparedThreads();

    // Whether the pictures show the annotations for `key` with image space mapped to the picture's
    // pixels by `imageToPixels` (the set-up's transform times the device pixel ratio).
    bool matches(const Key& key, const QTransform& imageToPixels) const;
    // Makes the pictures match, moving them when only the pan changed by whole pixels and
    // drawing them afresh otherwise. `excluded` (the moving annotation, if any) is left out of
    // fresh pictures; the text annotation being edited is skipped. `meanwhile`, when given, runs
    // once on the calling thread, while other threads draw their bands if there are any.
    void update(const Key& key, const QTransform& imageToPixels, const QList<Annotation>& annotations,
        const std::optional<QUuid>& excluded, const SetUp& setUp, const AnnotationRenderer::Effects& effects,
        const std::function<void()>& meanwhile = {});
    // When the pictures only need drawing again because the zoom or the pan moved, the transform
    // from their pixels to those of pictures for `imageToPixels`: drawing them through it shows
    // the annotations at the new view, a little soft, at the cost of one scaled copy.
    std::optional<QTransform> standIn(const Key& key, const QTransform& imageToPixels) const;
    void invalidate() { m_valid = false; }

    const QImage& below() const { return m_below; }
    const QImage& above() const { return m_above; }
    // The annotation left out of the pictures, which the canvas draws between them.
    std::optional<QUuid> excluded() const { return m_excluded; }

private:
    // A transparent picture for `key`, in `reused`'s memory when it has the size.
    QImage picture(const Key& key, QImage reused = QImage()) const;
    // The whole pixels the pictures move by when only the pan differs, by whole pixels.
    std::optional<QPoint> wholeShift(const Key& key, const QTransform& imageToPixels) const;
    void rebuild(const Key& key, const QTransform& imageToPixels, const QList<Annotation>& annotations,
        const std::optional<QUuid>& excluded, const SetUp& setUp, const AnnotationRenderer::Effects& effects,
        const std::function<void()>& meanwhile);
    void scroll(const QPoint& shift, const QList<Annotation>& annotations, const SetUp& setUp,
        const AnnotationRenderer::Effects& effects);
    // Whether the paint of `annotation` may touch `pixels` of the pictures.
    bool mayReach(const Annotation& annotation, const QRect& pixels) const;
    // Draws the annotations into the pictures, within `clip` (picture pixels) when given.
    void draw(const QList<Annotation>& annotations, const std::optional<QRect>& clip, const SetUp& setUp,
        const AnnotationRenderer::Effects& effects);
    // Draws the annotations that may reach `clip` into `below` and `above`, which show the
    // pictures' rows from `firstRow` on; the painters clip to `clip` too when `clipPainter`.
    void drawInto(QImage& below, QImage& above, int firstRow, const std::optional<QRect>& clip, bool clipPainter,
        const QList<Annotation>& annotations, const SetUp& setUp, const AnnotationRenderer::Effects& effects) const;
    // Draws every annotation afresh, in bands of rows painted at the same time on several threads.
    void drawInBands(const QList<Annotation>& annotations, const SetUp& setUp,
        const AnnotationRenderer::Effects& effects, const std::function<void()>& meanwhile);

    bool m_valid = false;
    Key m_key;
    QTransform m_imageToPixels;
    std::optional<QUuid> m_excluded;
    QImage m_below;
    QImage m_above;
};
