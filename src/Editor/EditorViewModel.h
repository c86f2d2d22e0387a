#pragma once

#include "Editor/Annotation.h"
#include "Editor/AnnotationRenderer.h"
#include "Editor/AnnotationTool.h"
#include "Editor/EditorDocument.h"
#include "Editor/EditorServices.h"
#include "Editor/EditorSnapshot.h"
#include "Editor/EditorViewState.h"

#include <QColor>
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

// The whole state of one editor window, as its canvas, toolbar and colour picker observe it: the
// document (image, annotations, crop, history, saved flag) and the view state (selection, tool,
// drawing attributes, zoom, pan, keep-on-top), announced through one set of properties. It joins
// the two where an edit moves the selection or refits the canvas; copying and saving the
// flattened image are operations of it too.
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
    // The subtitle belongs to the window title only; the model does not keep it.
    EditorViewModel(const QImage& image, const QString& subtitle, const std::optional<QUrl>& autoSavedURL,
        QObject* parent = nullptr);
    EditorViewModel(const QImage& image, const QString& subtitle, const std::optional<QUrl>& autoSavedURL,
        EditorServices services, QObject* parent = nullptr);
    ~EditorViewModel() override;

    QUuid id() const { return m_id; }
    const QImage& baseImage() const { return m_document.baseImage(); }
    const std::optional<QUrl>& autoSavedURL() const { return m_autoSavedURL; }

    const QList<Annotation>& annotations() const { return m_document.annotations(); }
    std::optional<QUuid> selectedAnnotationID() const { return m_view.selectedAnnotationID(); }
    void setSelectedAnnotationID(std::optional<QUuid> id) { m_view.setSelectedAnnotationID(id); }
    // The selected annotation; nothing when none is selected or it is gone.
    std::optional<Annotation> selectedAnnotation() const;
    AnnotationTool tool() const { return m_view.tool(); }
    // Every assignment, also of the active tool, shows the tool's hint and logs the change.
    void setTool(AnnotationTool tool) { m_view.setTool(tool); }
    QColor drawingColor() const { return m_view.drawingColor(); }
    void setDrawingColor(const QColor& color) { m_view.setDrawingColor(color); }
    double strokeWidth() const { return m_view.strokeWidth(); }
    void setStrokeWidth(double width) { m_view.setStrokeWidth(width); }
    double fontSize() const { return m_view.fontSize(); }
    void setFontSize(double size) { m_view.setFontSize(size); }
    double zoom() const { return m_view.zoom(); }
    void setZoom(double zoom) { m_view.setZoom(zoom); }
    QSizeF panOffset() const { return m_view.panOffset(); }
    void setPanOffset(const QSizeF& offset) { m_view.setPanOffset(offset); }
    bool needsInitialFit() const { return m_view.needsInitialFit(); }
    void setNeedsInitialFit(bool needsFit) { m_view.setNeedsInitialFit(needsFit); }
    std::optional<QRectF> cropRect() const { return m_document.cropRect(); }
    // Every assignment empties the effect-image cache.
    void setCropRect(const std::optional<QRectF>& rect) { m_document.setCropRect(rect); }
    const QList<EditorSnapshot>& undoStack() const { return m_document.undoStack(); }
    const QList<EditorSnapshot>& redoStack() const { return m_document.redoStack(); }
    QString statusHint() const { return m_view.statusHint(); }
    bool documentSaved() const { return m_document.isSaved(); }
    bool pinOnTop() const { return m_view.pinOnTop(); }
    void setPinOnTop(bool pinned) { m_view.setPinOnTop(pinned); }
    // Set by the window controller; the toolbar calls it with the new pinOnTop.
    std::function<void(bool)> onPinChanged;

    // The window's canvas, held weakly: it is forgotten when its canvasObject() is destroyed.
    EditorCanvas* canvas() const;
    void setCanvas(EditorCanvas* canvas);

    // The visible area: the crop, or the whole image.
    QRectF visibleRect() const { return m_document.visibleRect(); }

    std::optional<Annotation> annotation(const QUuid& id) const { return m_document.annotation(id); }
    // Records the current crop and annotations for undo and ends the redo history.
    void pushHistory() { m_document.pushHistory(); }
    // Adds the annotation on top and selects it.
    void add(const Annotation& annotation);
    // Replaces the annotation with the same id; records no undo step (callers record one first).
    void update(const Annotation& annotation) { m_document.update(annotation); }
    void removeAnnotation(const QUuid& id);
    // The number of step markers plus one.
    qint64 nextStepNumber() const { return m_document.nextStepNumber(); }
    void bringSelectedToFront();
    void sendSelectedToBack();
    void duplicateSelected();
    // Numbers the step markers 1, 2, … top to bottom, rows of 20 pixels left to right.
    void renumberSteps() { m_document.renumberSteps(); }
    void clearAnnotations();
    // `rect` in absolute image pixels; under 8 × 8 it is ignored.
    void applyCrop(const QRectF& rect);
    void resetCrop();
    void undo();
    void redo();

    // The blurred or pixelated base-image pixels under a blur or pixelate annotation, cached per
    // annotation until it or the history changes. Nothing when 2 pixels or less of it lie on the image.
    std::optional<QImage> effectImage(const Annotation& annotation) { return m_document.effectImage(annotation); }
    // effectImage() as the renderer's effects function; it gives nothing once this model is gone.
    AnnotationRenderer::Effects effects() { return m_document.effects(); }
    // The canvas's effects: large ones are made in the background; effectImageReady() follows.
    AnnotationRenderer::Effects canvasEffects() { return m_document.canvasEffects(); }

    QString imageSizeText() const;
    QString zoomPercentText() const;
    bool hasUnsavedChanges() const { return m_document.hasUnsavedChanges(); }

    // The visible area with every annotation drawn over it, at the visible area's size in whole pixels.
    std::optional<QImage> compositedImage() { return m_document.compositedImage(); }
    // Puts the flattened image on the clipboard; false when there was nothing to put there.
    bool copyImage();
    // Saves the flattened image: over the automatically saved file or to a new one. Reports its own
    // failures; documentSaved tells whether the image was written.
    void saveAs();
    // A copy or save is under way (its work runs in the background while events are handled):
    // the window must not close under it.
    bool isWorking() const { return m_working > 0; }
    // Carries out a command of the window's controls and menus: at once, or, while a copy or save
    // is under way, in the order given once it has ended. The wait holds the pointer and keys back
    // that way; accessible actions and menu items reach the controls without passing it.
    void perform(std::function<void()> command);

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
    void effectImageReady();

private:
    void forgetVanishedSelection();
    // One step back or forward; a text still being typed is finished first.
    void stepThroughHistory(bool (EditorDocument::*step)());
    // After a crop change: the canvas fits the new area now if it has a usable size, else at its
    // next layout.
    void refit();
    void redrawCanvas();
    // Text still being typed is part of what the user copies or saves.
    void finishTextEditing();
    std::optional<QImage> flattenResponsively();
    // Ending the last piece of work carries out the commands held back meanwhile.
    void endWork();

    const QUuid m_id = QUuid::createUuid();
    const std::optional<QUrl> m_autoSavedURL;
    EditorServices m_services;
    EditorDocument m_document;
    EditorViewState m_view;
    QPointer<QObject> m_canvasObject;
    EditorCanvas* m_canvas = nullptr;
    int m_working = 0;
    QList<std::function<void()>> m_heldBack;
};
