#pragma once

#include "Editor/Annotation.h"
#include "Editor/AnnotationRenderer.h"
#include "Editor/EditorHistory.h"
#include "Editor/EditorSnapshot.h"
#include "Editor/EffectImageCache.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>

// What one editor edits: the captured image, the annotations over it in drawing order, the crop,
// the undo and redo history and whether the current state has been written to a file. How it is
// shown (selection, tool, zoom, canvas) is no concern of it.
//
// Geometry is in absolute pixels of the base image, origin bottom-left, y up, also while a crop is
// applied. Every operation that changes the annotations or the crop records one undo step first,
// except update(). Main thread only.
class EditorDocument : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype historyLimit = 150;
    static constexpr double minimumCropSide = 8;
    static constexpr double duplicateOffset = 16;

    // `saved`: the capture as delivered is already in a file.
    EditorDocument(const QImage& baseImage, bool saved, QObject* parent = nullptr);
    ~EditorDocument() override;

    const QImage& baseImage() const { return m_baseImage; }
    const QList<Annotation>& annotations() const { return m_annotations; }
    std::optional<QRectF> cropRect() const { return m_cropRect; }
    // Every assignment empties the effect-image cache.
    void setCropRect(const std::optional<QRectF>& rect);
    const QList<EditorSnapshot>& undoStack() const { return m_history.undoStack(); }
    const QList<EditorSnapshot>& redoStack() const { return m_history.redoStack(); }
    bool isSaved() const { return m_saved; }
    void setSaved(bool saved);
    // Counts the changes of the annotations and the crop.
    quint64 revision() const { return m_revision; }
    // The state of `revision`, with or without edits over the capture, is now in a file: the
    // document is saved only when nothing has changed since, so an edit made while the file was
    // being written still counts as unsaved.
    void markWritten(quint64 revision, bool edited);
    // Whether the state holds any edit over the capture as delivered: annotations or a crop.
    bool isEdited() const { return !m_annotations.isEmpty() || m_cropRect.has_value(); }

    // The crop, or the whole image.
    QRectF visibleRect() const;
    // Whether closing would lose edits, or the capture itself when it has never been in a file;
    // once edits are in a file, also an undo back to the capture as delivered.
    bool hasUnsavedChanges() const;

    std::optional<Annotation> annotation(const QUuid& id) const;
    // Records the current crop and annotations for undo and ends the redo history.
    void pushHistory();
    void add(const Annotation& annotation);
    // Replaces the annotation with the same id; records no undo step (callers record one first).
    void update(const Annotation& annotation);
    // False when no annotation has the id.
    bool removeAnnotation(const QUuid& id);
    // The number of step markers plus one.
    qint64 nextStepNumber() const;
    // Moves the annotation to the end (drawn last) or the start of the list; false when no
    // annotation has the id.
    bool bringToFront(const QUuid& id);
    bool sendToBack(const QUuid& id);
    // Adds a copy 16 pixels right and 16 down with a new id and gives that id; nothing when no
    // annotation has `id`.
    std::optional<QUuid> duplicate(const QUuid& id);
    // Numbers the step markers 1, 2, … top to bottom, rows of 20 pixels left to right.
    void renumberSteps();
    // False when there was nothing to clear.
    bool clearAnnotations();
    // `rect` is clipped to the image; under 8 × 8 it is ignored. True when the crop was set, false
    // also when the rectangle misses the image (the undo step is recorded all the same).
    bool applyCrop(const QRectF& rect);
    // False when there was no crop.
    bool resetCrop();
    // False when there was nothing to undo or redo.
    bool undo();
    bool redo();

    // The blurred or pixelated base-image pixels under a blur or pixelate annotation, cached per
    // annotation until it or the history changes. Nothing when 2 pixels or less of it lie on the image.
    std::optional<QImage> effectImage(const Annotation& annotation);
    // effectImage() as the renderer's effects function; it gives nothing once this document is gone.
    AnnotationRenderer::Effects effects();
    // The same for the canvas, which must not wait: an effect over a large area is made on a worker
    // thread, the annotation shows its placeholder meanwhile, and effectImageReady() follows.
    AnnotationRenderer::Effects canvasEffects();
    // The visible area with every annotation drawn over it, at the visible area's size in whole pixels.
    std::optional<QImage> compositedImage();
    // compositedImage() of the document as it is now, to be made later on any thread: the call
    // holds its own copies of the image, the area, the annotations and the effect images made so
    // far, so edits meanwhile neither change what it draws nor free what it reads.
    std::function<std::optional<QImage>()> flattening() const;

Q_SIGNALS:
    void annotationsChanged();
    void cropRectChanged();
    void undoStackChanged();
    void redoStackChanged();
    void savedChanged();
    // An effect image the canvas asked for is ready, or must be asked for again.
    void effectImageReady();

private:
    bool move(const QUuid& id, bool toFront);
    EditorSnapshot currentSnapshot() const { return { m_cropRect, m_annotations }; }
    // Applies a step the history gave back (after announcing both stacks); false for none.
    bool restore(const std::optional<EditorSnapshot>& snapshot);
    void apply(const EditorSnapshot& snapshot);
    void setAnnotations(QList<Annotation> annotations);
    qsizetype indexOf(const QUuid& id) const;
    std::optional<QImage> canvasEffectImage(const Annotation& annotation);

    const QImage m_baseImage;
    QList<Annotation> m_annotations;
    std::optional<QRectF> m_cropRect;
    EditorHistory m_history { historyLimit };
    bool m_saved;
    quint64 m_revision = 0;
    // Some state of this document is in a file: without one (the automatic save failed) the
    // editor holds the only copy of the capture.
    bool m_written;
    // The file last written holds edits, not the capture as delivered.
    bool m_editsWritten = false;
    EffectImageCache m_effectsCache { m_baseImage };
    QSet<QUuid> m_effectsInProgress;
};
