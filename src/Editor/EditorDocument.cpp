/*
 * Holds the document state. Every edit replaces the annotation list in one step, so each change
 * raises the revision and emits annotationsChanged once. Undoable edits call pushHistory() before
 * changing anything, which marks the document unsaved, ends the redo history and empties the
 * effect-image cache. Saving is tracked by three flags: m_saved for the current state, m_written
 * for any file at all, and m_editsWritten for whether that file holds edits. Effect images are
 * made on demand, synchronously for the renderer, and on a worker thread for large areas on the
 * canvas.
 */
#include "Editor/EditorDocument.h"

#include "Editor/GestureGeometry.h"
#include "Editor/ImageFlattener.h"
#include "Editor/StepNumbering.h"

#include <QHash>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Effects over more base-image pixels than this are made off the GUI thread for the canvas:
// about 20 ms of blurring.
constexpr qint64 largeEffectPixels = 2'000'000;

} // namespace

EditorDocument::EditorDocument(const QImage& baseImage, bool saved, QObject* parent)
    : QObject(parent)
    , m_baseImage(baseImage)
    , m_saved(saved)
    , m_written(saved)
{
}

EditorDocument::~EditorDocument() = default;

void EditorDocument::setCropRect(const std::optional<QRectF>& rect)
{
    // The cache is cleared before the equality test, so even an unchanged assignment, such as
    // apply() makes during undo, drops the cached effect images.
    m_effectsCache.clear();
    if (m_cropRect == rect)
        return;
    m_cropRect = rect;
    ++m_revision;
    Q_EMIT cropRectChanged();
}

void EditorDocument::setSaved(bool saved)
{
    // Once set, m_written never returns to false.
    m_written = m_written || saved;
    if (m_saved == saved)
        return;
    m_saved = saved;
    Q_EMIT savedChanged();
}

void EditorDocument::markWritten(quint64 revision, bool edited)
{
    m_written = true;
    m_editsWritten = edited;
    // Suppose revision 5 is being written while an edit raises the revision to 6. The call with 5
    // then leaves the document unsaved.
    setSaved(revision == m_revision);
}

void EditorDocument::setAnnotations(QList<Annotation> annotations)
{
    m_annotations = std::move(annotations);
    ++m_revision;
    Q_EMIT annotationsChanged();
}

QRectF EditorDocument::visibleRect() const
{
    return m_cropRect.value_or(QRectF(0, 0, m_baseImage.width(), m_baseImage.height()));
}

bool EditorDocument::hasUnsavedChanges() const
{
    if (m_saved)
        return false;
    if (!m_written)
        return true;
    // The file holds an edited state: any change since, back to the capture as delivered included,
    // is not in it.
    if (m_editsWritten)
        return true;
    // Only the capture is in the file, so changes are unsaved when the history holds steps or when
    // the state differs from the capture.
    return !m_history.undoStack().isEmpty() || isEdited();
}

qsizetype EditorDocument::indexOf(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_annotations.size(); ++i) {
        if (m_annotations[i].id == id)
            return i;
    }
    return -1;
}

std::optional<Annotation> EditorDocument::annotation(const QUuid& id) const
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        return std::nullopt;
    return m_annotations[index];
}

void EditorDocument::pushHistory()
{
    setSaved(false);
    // Read before push(), which ends the redo history, so redoStackChanged is sent only when there
    // was a redo stack to end.
    const bool endsRedo = !m_history.redoStack().isEmpty();
    m_history.push(currentSnapshot());
    Q_EMIT undoStackChanged();
    if (endsRedo)
        Q_EMIT redoStackChanged();
    m_effectsCache.clear();
}

void EditorDocument::add(const Annotation& annotation)
{
    pushHistory();
    QList<Annotation> list = m_annotations;
    list.append(annotation);
    setAnnotations(std::move(list));
}

void EditorDocument::update(const Annotation& annotation)
{
    const qsizetype index = indexOf(annotation.id);
    if (index < 0)
        return;
    QList<Annotation> list = m_annotations;
    list[index] = annotation;
    setAnnotations(std::move(list));
    // Only this annotation's cached effect image is dropped.
    m_effectsCache.remove(annotation.id);
    setSaved(false);
}

bool EditorDocument::removeAnnotation(const QUuid& id)
{
    if (indexOf(id) < 0)
        return false;
    pushHistory();
    QList<Annotation> list = m_annotations;
    list.removeIf([&](const Annotation& a) { return a.id == id; });
    setAnnotations(std::move(list));
    return true;
}

qint64 EditorDocument::nextStepNumber() const
{
    return StepNumbering::next(m_annotations);
}

bool EditorDocument::move(const QUuid& id, bool toFront)
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        return false;
    // Also when it already is where it goes: the user asked for a step.
    pushHistory();
    QList<Annotation> list = m_annotations;
    // takeAt removes the annotation first, so append or prepend places it at the end or the start
    // of the remaining list.
    Annotation moved = list.takeAt(index);
    if (toFront)
        list.append(std::move(moved));
    else
        list.prepend(std::move(moved));
    setAnnotations(std::move(list));
    return true;
}

bool EditorDocument::bringToFront(const QUuid& id)
{
    return move(id, true);
}

bool EditorDocument::sendToBack(const QUuid& id)
{
    return move(id, false);
}

std::optional<QUuid> EditorDocument::duplicate(const QUuid& id)
{
    std::optional<Annotation> copy = annotation(id);
    if (!copy)
        return std::nullopt;
    pushHistory();
    // 16 pixels right and 16 down (y grows upwards).
    *copy = GestureGeometry::moved(*copy, QPointF(duplicateOffset, -duplicateOffset));
    // A fresh id keeps the copy apart from the original in indexOf() and in the effect cache.
    copy->id = QUuid::createUuid();
    QList<Annotation> list = m_annotations;
    list.append(*copy);
    setAnnotations(std::move(list));
    return copy->id;
}

void EditorDocument::renumberSteps()
{
    const QHash<QUuid, qint64> numbers = StepNumbering::readingOrderNumbers(m_annotations);
    // With no step markers there are no numbers, and no undo step is recorded.
    if (numbers.isEmpty())
        return;
    pushHistory();
    QList<Annotation> list = m_annotations;
    for (Annotation& a : list) {
        // A marker missing from the map keeps its number.
        if (a.kind == AnnotationKind::step)
            a.stepNumber = numbers.value(a.id, a.stepNumber);
    }
    setAnnotations(std::move(list));
}

bool EditorDocument::clearAnnotations()
{
    if (m_annotations.isEmpty())
        return false;
    pushHistory();
    setAnnotations({});
    return true;
}

bool EditorDocument::applyCrop(const QRectF& rect)
{
    // Checked before pushHistory(), so a rectangle under 8 on either side records no undo step.
    if (rect.width() < minimumCropSide || rect.height() < minimumCropSide)
        return false;
    pushHistory();
    // Rectangles that only touch the image share no pixel with it: nothing to crop to.
    const QRectF clipped = rect.intersected(QRectF(0, 0, m_baseImage.width(), m_baseImage.height()));
    if (clipped.isEmpty())
        return false;
    setCropRect(clipped);
    return true;
}

bool EditorDocument::resetCrop()
{
    if (!m_cropRect)
        return false;
    pushHistory();
    setCropRect(std::nullopt);
    return true;
}

bool EditorDocument::undo()
{
    return restore(m_history.undo(currentSnapshot()));
}

bool EditorDocument::redo()
{
    return restore(m_history.redo(currentSnapshot()));
}

bool EditorDocument::restore(const std::optional<EditorSnapshot>& snapshot)
{
    if (!snapshot)
        return false;
    // Both stacks are announced before the state changes.
    Q_EMIT undoStackChanged();
    Q_EMIT redoStackChanged();
    apply(*snapshot);
    return true;
}

void EditorDocument::apply(const EditorSnapshot& snapshot)
{
    setCropRect(snapshot.cropRect);
    // setAnnotations always raises the revision, so an undo or redo also counts as a change for
    // markWritten().
    setAnnotations(snapshot.annotations);
    m_effectsCache.clear();
    setSaved(false);
}

std::optional<QImage> EditorDocument::effectImage(const Annotation& annotation)
{
    return m_effectsCache.image(annotation);
}

AnnotationRenderer::Effects EditorDocument::effects()
{
    return [document = QPointer<EditorDocument>(this)](const Annotation& a) -> std::optional<QImage> {
        // The QPointer lets the function outlive the document; after that it returns nothing.
        return document ? document->effectImage(a) : std::nullopt;
    };
}

AnnotationRenderer::Effects EditorDocument::canvasEffects()
{
    return [document = QPointer<EditorDocument>(this)](const Annotation& a) -> std::optional<QImage> {
        return document ? document->canvasEffectImage(a) : std::nullopt;
    };
}

std::optional<QImage> EditorDocument::canvasEffectImage(const Annotation& annotation)
{
    // A cached image is used first. Up to 2,000,000 pixels, the image is made synchronously.
    // Larger images are made on a worker thread.
    if (std::optional<QImage> cached = m_effectsCache.cached(annotation.id))
        return cached;
    if (EffectImageCache::pixelsUnder(m_baseImage, annotation) <= largeEffectPixels)
        return m_effectsCache.image(annotation);
    // No second job is started for an id that already has one running, and the canvas keeps its
    // placeholder until the job ends.
    if (m_effectsInProgress.contains(annotation.id))
        return std::nullopt;
    m_effectsInProgress.insert(annotation.id);
    // The cache generation read now is handed to insert() together with the result.
    const quint64 generation = m_effectsCache.generation();
    // The worker gets copies of the base image and the annotation, so it never reads the document.
    QtConcurrent::run([base = m_baseImage, annotation] {
        return EffectImageCache::make(base, annotation);
    }).then(this, [this, id = annotation.id, generation](const std::optional<QImage>& image) {
        m_effectsInProgress.remove(id);
        if (!image)
            return;
        // Also when the annotation changed meanwhile and the image was dropped: the canvas
        // asks again for what it shows now.
        m_effectsCache.insert(id, *image, generation);
        Q_EMIT effectImageReady();
    });
    return std::nullopt;
}

std::optional<QImage> EditorDocument::compositedImage()
{
    return ImageFlattener::flatten(m_baseImage, visibleRect(), m_annotations, effects());
}

std::function<std::optional<QImage>()> EditorDocument::flattening() const
{
    // The cache belongs to this thread's view of the annotations: what it holds now matches the
    // copies taken here, what it gets later may not.
    QHash<QUuid, QImage> made;
    for (const Annotation& a : m_annotations) {
        if (std::optional<QImage> image = m_effectsCache.cached(a.id))
            made.insert(a.id, *image);
    }
    // Everything is captured by value. Effect images that were not cached yet are made inside the
    // call, on whatever thread runs it.
    return [base = m_baseImage, area = visibleRect(), annotations = m_annotations, made = std::move(made)] {
        const AnnotationRenderer::Effects effects = [&](const Annotation& a) -> std::optional<QImage> {
            if (const auto found = made.constFind(a.id); found != made.cend())
                return *found;
            return EffectImageCache::make(base, a);
        };
        return ImageFlattener::flatten(base, area, annotations, effects);
    };
}
