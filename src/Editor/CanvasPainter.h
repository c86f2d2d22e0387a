#pragma once

#include "Editor/Annotation.h"
#include "Editor/AnnotationLayers.h"
#include "Editor/AnnotationRenderer.h"
#include "Editor/CanvasGeometry.h"
#include "Editor/ImagePyramid.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QTransform>
#include <QUuid>

#include <functional>
#include <optional>

class QPainter;

// Paints the canvas: the grey ground, the base image at the zoom, the annotations, the shape being
// drawn, the crop being dragged with the shade around it, and the selection's outline and handles.
// It keeps what makes repeated paints cheap: halved copies of the image and the finished
// annotations drawn into layers (AnnotationLayers).
class CanvasPainter {
public:
    // Everything one paint shows. The painter works in view points (y up) through `widgetToView`.
    struct Scene {
        CanvasGeometry geometry;
        QTransform widgetToView;
        QSize size;
        double devicePixelRatio = 1;
        const QList<Annotation>* annotations = nullptr;
        // Counts changes of the annotations the layers have not seen (see AnnotationLayers::Key).
        quint64 annotationsGeneration = 0;
        // The annotation being moved or resized, kept out of the layers when they are redrawn.
        std::optional<QUuid> moving;
        // The text annotation whose field is open: the field shows it, the canvas does not.
        std::optional<QUuid> editing;
        const std::optional<Annotation>* draft = nullptr;
        const std::optional<QRectF>* cropDraft = nullptr;
        std::optional<Annotation> selected;
        QColor accent;
        AnnotationRenderer::Effects effects;
        // Whether annotation layers of another zoom may stand in, scaled, for ones that would
        // have to be drawn afresh (see AnnotationLayers::standIn()).
        bool allowStandIn = false;
    };

    explicit CanvasPainter(const QImage& base);
    ~CanvasPainter();

    // Returns whether a stand-in was shown: the canvas then owes the user a paint without one.
    bool paint(QPainter& painter, const Scene& scene);
    // The annotation the current layers leave out, if any.
    std::optional<QUuid> layersExclude() const { return m_layers.excluded(); }

private:
    // From image pixels (y up) to the widget's points.
    QTransform imageSpace(const Scene& scene) const;
    void setUpImageSpace(QPainter& painter, const Scene& scene) const;
    // Draws the base with `drawBase`, then the annotations over it. Returns whether it drew
    // stand-in layers.
    bool drawAnnotations(QPainter& painter, const Scene& scene, const std::function<void()>& drawBase);
    // Brings m_view up to the scene, drawing it afresh when anything it shows changed. Returns
    // true when the paint should draw the image itself this once (the picture is made later).
    bool updateView(const Scene& scene, const QRectF& visible);
    // Fills the ground and draws the base image from `level` over it, leaving the painter clipped
    // to the part of the view the visible area takes.
    void drawGround(QPainter& painter, const Scene& scene, const QRectF& visible, const QImage& level) const;
    // The base image's pixels within `visible` (image pixels), from `level` of the pyramid.
    void drawImage(QPainter& painter, const Scene& scene, const QRectF& visible, const QImage& level) const;
    void drawCropDraft(QPainter& painter, const Scene& scene, const QRectF& visible) const;
    void drawSelectionOverlay(QPainter& painter, const Scene& scene) const;

    ImagePyramid m_pyramid;
    QSizeF m_imageSize;
    AnnotationLayers m_layers;
    // The ground and the base image as the canvas shows them, in device pixels: most paints
    // (the selection, a drag, the crop being dragged) change neither and copy it as it is.
    QImage m_view;
    QTransform m_viewToPixels;
    QRectF m_viewVisible;
    QSize m_viewLevelSize;
};
