#pragma once

#include "Editor/Annotation.h"
#include "Editor/AnnotationRenderer.h"
#include "Editor/AnnotationTool.h"
#include "Editor/EditorHistory.h"
#include "Editor/EditorServices.h"
#include "Editor/EditorSnapshot.h"
#include "Editor/EffectImageCache.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

class EditorCanvas;

// The whole state of one editor window: the captured image, its annotations, selection, tool,
// drawing attributes, zoom and pan, crop, undo history and whether the edits were saved. The
// canvas, toolbar and colour picker observe its properties and edit it through its operations;
// copying and saving the flattened image are operations of it too.
//
// Geometry is in absolute pixels of the base image, origin bottom-left, y up, also while a crop
// is applied. Every editing operation that changes the annotations or the crop records one undo
// step first. Main thread only.
class EditorViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUuid id READ id CONSTANT)
    Q_PROPERTY(QImage baseImage READ baseImage CONSTANT)
    Q_PROPERTY(QList<Annotation> annotations READ annotations NOTIFY annotationsChanged)
    Q_PROPERTY(std::optional<QUuid> selectedAnnotationID READ selectedAnnotationID WRITE setSelectedAnnotationID NOTIFY
            selectedAnnotationIDChanged)
    Q_PROPERTY(AnnotationTool tool READ tool WRITE setTool NOTIFY toolChanged)
    Q_PROPERTY(QColor drawingColor READ drawingColor WRITE setDrawingColor NOTIFY drawingColorChanged)
    Q_PROPERTY(double strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY strokeWidthChanged)
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(double zoom READ zoom WRITE setZoom NOTIFY zoomChanged)
    Q_PROPERTY(QSizeF panOffset READ panOffset WRITE setPanOffset NOTIFY panOffsetChanged)
    Q_PROPERTY(bool needsInitialFit READ needsInitialFit WRITE setNeedsInitialFit NOTIFY needsInitialFitChanged)
    Q_PROPERTY(std::optional<QRectF> cropRect READ cropRect WRITE setCropRect NOTIFY cropRectChanged)
    Q_PROPERTY(QList<EditorSnapshot> undoStack READ undoStack NOTIFY undoStackChanged)
    Q_PROPERTY(QList<EditorSnapshot> redoStack READ redoStack NOTIFY redoStackChanged)
    Q_PROPERTY(QString statusHint READ statusHint NOTIFY statusHintChanged)
    Q_PROPERTY(bool documentSaved READ documentSaved NOTIFY documentSavedChanged)
    Q_PROPERTY(bool pinOnTop READ pinOnTop WRITE setPinOnTop NOTIFY pinOnTopChanged)
    Q_PROPERTY(QString imageSizeText READ imageSizeText NOTIFY cropRectChanged)
    Q_PROPERTY(QString zoomPercentText READ zoomPercentText NOTIFY zoomChanged)

public:
    static constexpr qsizetype historyLimit = 150;
    static constexpr double minimumCropSide = 8;
    static constexpr qint64 pixelBlockSize = EffectImageCache::pixelBlockSize;
    static constexpr double duplicateOffset = 16;

    // The subtitle belongs to the window title only; the model does not keep it.
    EditorViewModel(const QImage& image, const QString& subtitle, const std::optional<QUrl>& autoSavedURL,
        QObject* parent = nullptr);
    EditorViewModel(const QImage& image, const QString& subtitle, const std::optional<QUrl>& autoSavedURL,
        EditorServices services, QObject* parent = nullptr);
    ~EditorViewModel() override;

    QUuid id() const { return m_id; }
    const QImage& baseImage() const { return m_baseImage; }
    const std::optional<QUrl>& autoSavedURL() const { return m_autoSavedURL; }

    const QList<Annotation>& annotations() const { return m_annotations; }
    std::optional<QUuid> selectedAnnotationID() const { return m_selectedAnnotationID; }
    void setSelectedAnnotationID(std::optional<QUuid> id);
    AnnotationTool tool() const { return m_tool; }
    // Every assignment, also of the active tool, shows the tool's hint and logs the change.
    void setTool(AnnotationTool tool);
    QColor drawingColor() const { return m_drawingColor; }
    void setDrawingColor(const QColor& color);
    double strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(double width);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size);
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    QSizeF panOffset() const { return m_panOffset; }
    void setPanOffset(const QSizeF& offset);
    bool needsInitialFit() const { return m_needsInitialFit; }
    void setNeedsInitialFit(bool needsFit);
    std::optional<QRectF> cropRect() const { return m_cropRect; }
    // Every assignment empties the effect-image cache.
    void setCropRect(const std::optional<QRectF>& rect);
    const QList<EditorSnapshot>& undoStack() const { return m_history.undoStack(); }
    const QList<EditorSnapshot>& redoStack() const { return m_history.redoStack(); }
    QString statusHint() const { return m_statusHint; }
    bool documentSaved() const { return m_documentSaved; }
    bool pinOnTop() const { return m_pinOnTop; }
    void setPinOnTop(bool pinned);
    // Set by the window controller; the toolbar calls it with the new pinOnTop.
    std::function<void(bool)> onPinChanged;

    // The window's canvas, held weakly: it is forgotten when its canvasObject() is destroyed.
    EditorCanvas* canvas() const;
    void setCanvas(EditorCanvas* canvas);

    // The visible area: the crop, or the whole image.
    QRectF visibleRect() const;

    std::optional<Annotation> annotation(const QUuid& id) const;
    // Records the current crop and annotations for undo and ends the redo history.
    void pushHistory();
    void add(const Annotation& annotation);
    // Replaces the annotation with the same id; records no undo step (callers record one first).
    void update(const Annotation& annotation);
    void removeAnnotation(const QUuid& id);
    // The number of step markers plus one.
    qint64 nextStepNumber() const;
    void bringSelectedToFront();
    void sendSelectedToBack();
    void duplicateSelected();
    // Numbers the step markers 1, 2, … top to bottom, rows of 20 pixels left to right.
    void renumberSteps();
    void clearAnnotations();
    // `rect` in absolute image pixels; under 8 × 8 it is ignored.
    void applyCrop(const QRectF& rect);
    void resetCrop();
    void undo();
    void redo();

    // The blurred or pixelated base-image pixels under a blur or pixelate annotation, cached per
    // annotation until it or the history changes. Nothing when 2 pixels or less of it lie on the image.
    std::optional<QImage> effectImage(const Annotation& annotation);
    // effectImage() as the renderer's effects function; it gives nothing once this model is gone.
    AnnotationRenderer::Effects effects();

    QString imageSizeText() const;
    QString zoomPercentText() const;
    bool hasUnsavedChanges() const;

    // The visible area with every annotation drawn over it, at the visible area's size in whole pixels.
    std::optional<QImage> compositedImage();
    // Puts the flattened image on the clipboard; false when there was nothing to put there.
    bool copyImage();
    // Saves the flattened image: over the automatically saved file or to a new one. Reports its own
    // failures; documentSaved tells whether the image was written.
    void saveAs();

Q_SIGNALS:
    void annotationsChanged();
    void selectedAnnotationIDChanged();
    void toolChanged();
    void drawingColorChanged();
    void strokeWidthChanged();
    void fontSizeChanged();
    void zoomChanged();
    void panOffsetChanged();
    void needsInitialFitChanged();
    void cropRectChanged();
    void undoStackChanged();
    void redoStackChanged();
    void statusHintChanged();
    void documentSavedChanged();
    void pinOnTopChanged();

private:
    // Moves the selected annotation to the end (drawn last) or the start of the list.
    void moveSelected(bool toFront);
    EditorSnapshot currentSnapshot() const { return { m_cropRect, m_annotations }; }
    void apply(const EditorSnapshot& snapshot);
    void setAnnotations(QList<Annotation> annotations);
    void setDocumentSaved(bool saved);
    void setStatusHint(const QString& hint);
    void fitCanvasIfSized();

    const QUuid m_id = QUuid::createUuid();
    const QImage m_baseImage;
    const std::optional<QUrl> m_autoSavedURL;
    EditorServices m_services;

    QList<Annotation> m_annotations;
    std::optional<QUuid> m_selectedAnnotationID;
    AnnotationTool m_tool = AnnotationTool::select;
    QColor m_drawingColor;
    double m_strokeWidth = 4;
    double m_fontSize = 32;
    double m_zoom = 1;
    QSizeF m_panOffset { 0, 0 };
    bool m_needsInitialFit = true;
    std::optional<QRectF> m_cropRect;
    EditorHistory m_history { historyLimit };
    QString m_statusHint;
    bool m_documentSaved = false;
    bool m_pinOnTop = false;
    QPointer<QObject> m_canvasObject;
    EditorCanvas* m_canvas = nullptr;
    EffectImageCache m_effectsCache { m_baseImage };
};
