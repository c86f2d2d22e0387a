#include "Editor/EditorViewModel.h"

#include "Editor/EditorCanvas.h"
#include "Editor/GestureGeometry.h"
#include "Editor/ImageFlattener.h"
#include "Editor/ImageSaver.h"
#include "Editor/StepNumbering.h"
#include "Editor/SystemColor.h"
#include "base/SystemLog.h"
#include "platform/Clipboard.h"

#include <algorithm>
#include <cmath>

namespace {

// The canvas fits at once only when it has a usable size; otherwise at its next layout.
constexpr double minimumFitSide = 10;

} // namespace

EditorViewModel::EditorViewModel(
    const QImage& image, const QString& subtitle, const std::optional<QUrl>& autoSavedURL, QObject* parent)
    : EditorViewModel(image, subtitle, autoSavedURL, EditorServices::system(), parent)
{
}

EditorViewModel::EditorViewModel(const QImage& image, const QString& /*subtitle*/,
    const std::optional<QUrl>& autoSavedURL, EditorServices services, QObject* parent)
    : QObject(parent)
    , m_baseImage(image)
    , m_autoSavedURL(autoSavedURL)
    , m_services(services)
    , m_drawingColor(SystemColor::red())
    , m_statusHint(AnnotationTools::hint(AnnotationTool::select))
    , m_documentSaved(autoSavedURL.has_value())
{
}

EditorViewModel::~EditorViewModel() = default;

void EditorViewModel::setSelectedAnnotationID(std::optional<QUuid> id)
{
    if (m_selectedAnnotationID == id)
        return;
    m_selectedAnnotationID = id;
    Q_EMIT selectedAnnotationIDChanged();
}

void EditorViewModel::setTool(AnnotationTool tool)
{
    const bool changed = m_tool != tool;
    m_tool = tool;
    setStatusHint(AnnotationTools::hint(tool));
    SystemLog::trace(QStringLiteral("[DBG-a4f2] tool changed to %1").arg(AnnotationTools::rawValue(tool)));
    if (changed)
        Q_EMIT toolChanged();
}

void EditorViewModel::setDrawingColor(const QColor& color)
{
    if (m_drawingColor == color)
        return;
    m_drawingColor = color;
    Q_EMIT drawingColorChanged();
}

void EditorViewModel::setStrokeWidth(double width)
{
    if (m_strokeWidth == width)
        return;
    m_strokeWidth = width;
    Q_EMIT strokeWidthChanged();
}

void EditorViewModel::setFontSize(double size)
{
    if (m_fontSize == size)
        return;
    m_fontSize = size;
    Q_EMIT fontSizeChanged();
}

void EditorViewModel::setZoom(double zoom)
{
    if (m_zoom == zoom)
        return;
    m_zoom = zoom;
    Q_EMIT zoomChanged();
}

void EditorViewModel::setPanOffset(const QSizeF& offset)
{
    if (m_panOffset == offset)
        return;
    m_panOffset = offset;
    Q_EMIT panOffsetChanged();
}

void EditorViewModel::setNeedsInitialFit(bool needsFit)
{
    if (m_needsInitialFit == needsFit)
        return;
    m_needsInitialFit = needsFit;
    Q_EMIT needsInitialFitChanged();
}

void EditorViewModel::setCropRect(const std::optional<QRectF>& rect)
{
    m_effectsCache.clear();
    if (m_cropRect == rect)
        return;
    m_cropRect = rect;
    Q_EMIT cropRectChanged();
}

void EditorViewModel::setPinOnTop(bool pinned)
{
    if (m_pinOnTop == pinned)
        return;
    m_pinOnTop = pinned;
    Q_EMIT pinOnTopChanged();
}

void EditorViewModel::setAnnotations(QList<Annotation> annotations)
{
    m_annotations = std::move(annotations);
    Q_EMIT annotationsChanged();
}

void EditorViewModel::setDocumentSaved(bool saved)
{
    if (m_documentSaved == saved)
        return;
    m_documentSaved = saved;
    Q_EMIT documentSavedChanged();
}

void EditorViewModel::setStatusHint(const QString& hint)
{
    if (m_statusHint == hint)
        return;
    m_statusHint = hint;
    Q_EMIT statusHintChanged();
}

EditorCanvas* EditorViewModel::canvas() const
{
    return m_canvasObject ? m_canvas : nullptr;
}

void EditorViewModel::setCanvas(EditorCanvas* canvas)
{
    m_canvas = canvas;
    m_canvasObject = canvas ? canvas->canvasObject() : nullptr;
}

QRectF EditorViewModel::visibleRect() const
{
    return m_cropRect.value_or(QRectF(0, 0, m_baseImage.width(), m_baseImage.height()));
}

std::optional<Annotation> EditorViewModel::annotation(const QUuid& id) const
{
    for (const Annotation& a : m_annotations) {
        if (a.id == id)
            return a;
    }
    return std::nullopt;
}

void EditorViewModel::pushHistory()
{
    setDocumentSaved(false);
    const bool endsRedo = !m_history.redoStack().isEmpty();
    m_history.push(currentSnapshot());
    Q_EMIT undoStackChanged();
    if (endsRedo)
        Q_EMIT redoStackChanged();
    m_effectsCache.clear();
}

void EditorViewModel::add(const Annotation& annotation)
{
    pushHistory();
    QList<Annotation> list = m_annotations;
    list.append(annotation);
    setAnnotations(std::move(list));
    setSelectedAnnotationID(annotation.id);
}

void EditorViewModel::update(const Annotation& annotation)
{
    for (qsizetype i = 0; i < m_annotations.size(); ++i) {
        if (m_annotations[i].id != annotation.id)
            continue;
        QList<Annotation> list = m_annotations;
        list[i] = annotation;
        setAnnotations(std::move(list));
        m_effectsCache.remove(annotation.id);
        setDocumentSaved(false);
        return;
    }
}

void EditorViewModel::removeAnnotation(const QUuid& id)
{
    if (!annotation(id))
        return;
    pushHistory();
    QList<Annotation> list = m_annotations;
    list.removeIf([&](const Annotation& a) { return a.id == id; });
    setAnnotations(std::move(list));
    if (m_selectedAnnotationID == id)
        setSelectedAnnotationID(std::nullopt);
    m_effectsCache.remove(id);
}

qint64 EditorViewModel::nextStepNumber() const
{
    return StepNumbering::next(m_annotations);
}

void EditorViewModel::moveSelected(bool toFront)
{
    if (!m_selectedAnnotationID)
        return;
    const qsizetype index = std::find_if(m_annotations.begin(), m_annotations.end(), [&](const Annotation& a) {
        return a.id == *m_selectedAnnotationID;
    }) - m_annotations.begin();
    if (index == m_annotations.size())
        return;
    pushHistory();
    QList<Annotation> list = m_annotations;
    Annotation moved = list.takeAt(index);
    if (toFront)
        list.append(std::move(moved));
    else
        list.prepend(std::move(moved));
    setAnnotations(std::move(list));
}

void EditorViewModel::bringSelectedToFront()
{
    moveSelected(true);
}

void EditorViewModel::sendSelectedToBack()
{
    moveSelected(false);
}

void EditorViewModel::duplicateSelected()
{
    if (!m_selectedAnnotationID)
        return;
    std::optional<Annotation> copy = annotation(*m_selectedAnnotationID);
    if (!copy)
        return;
    pushHistory();
    // 16 pixels right and 16 down (y grows upwards).
    const QPointF shift(duplicateOffset, -duplicateOffset);
    *copy = GestureGeometry::moved(*copy, shift);
    copy->id = QUuid::createUuid();
    QList<Annotation> list = m_annotations;
    list.append(*copy);
    setAnnotations(std::move(list));
    setSelectedAnnotationID(copy->id);
}

void EditorViewModel::renumberSteps()
{
    const QHash<QUuid, qint64> numbers = StepNumbering::readingOrderNumbers(m_annotations);
    if (numbers.isEmpty())
        return;
    pushHistory();
    QList<Annotation> list = m_annotations;
    for (Annotation& a : list) {
        if (a.kind == AnnotationKind::step)
            a.stepNumber = numbers.value(a.id, a.stepNumber);
    }
    setAnnotations(std::move(list));
}

void EditorViewModel::clearAnnotations()
{
    if (m_annotations.isEmpty())
        return;
    pushHistory();
    setAnnotations({});
    setSelectedAnnotationID(std::nullopt);
    m_effectsCache.clear();
}

void EditorViewModel::applyCrop(const QRectF& rect)
{
    if (rect.width() < minimumCropSide || rect.height() < minimumCropSide)
        return;
    pushHistory();
    // Rectangles that only touch the image share no pixel with it: nothing to crop to.
    const QRectF clipped = rect.intersected(QRectF(0, 0, m_baseImage.width(), m_baseImage.height()));
    if (clipped.isEmpty())
        return;
    setCropRect(clipped);
    m_effectsCache.clear();
    setNeedsInitialFit(true);
    fitCanvasIfSized();
}

void EditorViewModel::resetCrop()
{
    if (!m_cropRect)
        return;
    pushHistory();
    setCropRect(std::nullopt);
    m_effectsCache.clear();
    setNeedsInitialFit(true);
    fitCanvasIfSized();
}

void EditorViewModel::fitCanvasIfSized()
{
    EditorCanvas* target = canvas();
    if (!target)
        return;
    const QSizeF bounds = target->boundsSize();
    if (bounds.width() > minimumFitSide && bounds.height() > minimumFitSide)
        target->applyFit();
}

void EditorViewModel::undo()
{
    const std::optional<EditorSnapshot> snapshot = m_history.undo(currentSnapshot());
    if (!snapshot)
        return;
    Q_EMIT undoStackChanged();
    Q_EMIT redoStackChanged();
    apply(*snapshot);
}

void EditorViewModel::redo()
{
    const std::optional<EditorSnapshot> snapshot = m_history.redo(currentSnapshot());
    if (!snapshot)
        return;
    Q_EMIT undoStackChanged();
    Q_EMIT redoStackChanged();
    apply(*snapshot);
}

void EditorViewModel::apply(const EditorSnapshot& snapshot)
{
    setCropRect(snapshot.cropRect);
    setAnnotations(snapshot.annotations);
    if (m_selectedAnnotationID && !annotation(*m_selectedAnnotationID))
        setSelectedAnnotationID(std::nullopt);
    m_effectsCache.clear();
    setDocumentSaved(false);
    if (EditorCanvas* target = canvas())
        target->setNeedsDisplay();
}

std::optional<QImage> EditorViewModel::effectImage(const Annotation& annotation)
{
    return m_effectsCache.image(annotation);
}

AnnotationRenderer::Effects EditorViewModel::effects()
{
    return [model = QPointer<EditorViewModel>(this)](
               const Annotation& a) -> std::optional<QImage> { return model ? model->effectImage(a) : std::nullopt; };
}

QString EditorViewModel::imageSizeText() const
{
    const QRectF r = visibleRect();
    return QStringLiteral("%1 \u00D7 %2 px").arg(qint64(r.width())).arg(qint64(r.height()));
}

QString EditorViewModel::zoomPercentText() const
{
    return QStringLiteral("%1%").arg(qint64(std::round(m_zoom * 100)));
}

bool EditorViewModel::hasUnsavedChanges() const
{
    if (m_documentSaved)
        return false;
    return !m_history.undoStack().isEmpty() || !m_annotations.isEmpty() || m_cropRect.has_value();
}

std::optional<QImage> EditorViewModel::compositedImage()
{
    return ImageFlattener::flatten(m_baseImage, visibleRect(), m_annotations, effects());
}

bool EditorViewModel::copyImage()
{
    const std::optional<QImage> image = compositedImage();
    if (!image)
        return false;
    m_services.clipboard.setImage(*image);
    return true;
}

void EditorViewModel::saveAs()
{
    const std::optional<QImage> image = compositedImage();
    if (!image)
        return;
    ImageSaver(m_services).save(*image, m_autoSavedURL, [this] { setDocumentSaved(true); });
}
