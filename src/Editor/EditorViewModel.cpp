/*
 * Sits between the editor's widgets and its document. It re-emits the change signals of an
 * EditorDocument (content, crop and history) and of an EditorViewState (selection, tool, zoom,
 * pin) as its own, and keeps the selection and the fit consistent when the document changes.
 * Commands come in through perform(), which holds them back while a copy or save is flattening the
 * image and runs them in order once the work counter returns to zero. The canvas is optional and
 * reached through canvas(), so every canvas call here is guarded against null.
 */
#include "Editor/EditorViewModel.h"

#include "Editor/EditorCanvas.h"
#include "Editor/ImageSaver.h"
#include "base/ResponsiveWait.h"
#include "platform/Clipboard.h"

#include <QScopeGuard>

#include <cmath>

namespace {

// The canvas fits at once only when it has a usable size; otherwise at its next layout.
constexpr double minimumFitSide = 10;

} // namespace

// Uses the system services; the other constructor takes injected services.
EditorViewModel::EditorViewModel(
    const QImage& image, const QString& subtitle, const std::optional<QUrl>& autoSavedURL, QObject* parent)
    : EditorViewModel(image, subtitle, autoSavedURL, EditorServices::system(), parent)
{
}

// The subtitle is accepted but not used; the document is told whether an autosaved file exists.
EditorViewModel::EditorViewModel(const QImage& image, const QString& /*subtitle*/,
    const std::optional<QUrl>& autoSavedURL, EditorServices services, QObject* parent)
    : QObject(parent)
    , m_autoSavedURL(autoSavedURL)
    , m_services(services)
    , m_document(image, autoSavedURL.has_value())
{
    // The document's and view state's signals are forwarded so that widgets connect to this one
    // object.
    connect(&m_document, &EditorDocument::annotationsChanged, this, &EditorViewModel::annotationsChanged);
    connect(&m_document, &EditorDocument::effectImageReady, this, &EditorViewModel::effectImageReady);
    connect(&m_document, &EditorDocument::cropRectChanged, this, &EditorViewModel::cropRectChanged);
    connect(&m_document, &EditorDocument::undoStackChanged, this, &EditorViewModel::undoStackChanged);
    connect(&m_document, &EditorDocument::redoStackChanged, this, &EditorViewModel::redoStackChanged);
    connect(&m_document, &EditorDocument::savedChanged, this, &EditorViewModel::documentSavedChanged);

    connect(
        &m_view, &EditorViewState::selectedAnnotationIDChanged, this, &EditorViewModel::selectedAnnotationIDChanged);
    connect(&m_view, &EditorViewState::toolChanged, this, &EditorViewModel::toolChanged);
    connect(&m_view, &EditorViewState::drawingColorChanged, this, &EditorViewModel::drawingColorChanged);
    connect(&m_view, &EditorViewState::strokeWidthChanged, this, &EditorViewModel::strokeWidthChanged);
    connect(&m_view, &EditorViewState::fontSizeChanged, this, &EditorViewModel::fontSizeChanged);
    connect(&m_view, &EditorViewState::zoomChanged, this, &EditorViewModel::zoomChanged);
    connect(&m_view, &EditorViewState::panOffsetChanged, this, &EditorViewModel::panOffsetChanged);
    connect(&m_view, &EditorViewState::needsInitialFitChanged, this, &EditorViewModel::needsInitialFitChanged);
    connect(&m_view, &EditorViewState::statusHintChanged, this, &EditorViewModel::statusHintChanged);
    connect(&m_view, &EditorViewState::pinOnTopChanged, this, &EditorViewModel::pinOnTopChanged);
}

EditorViewModel::~EditorViewModel() = default;

EditorCanvas* EditorViewModel::canvas() const
{
    // Returns the canvas only while m_canvasObject is non-null, so that object's state gates every
    // canvas call.
    return m_canvasObject ? m_canvas : nullptr;
}

void EditorViewModel::setCanvas(EditorCanvas* canvas)
{
    m_canvas = canvas;
    // A null canvas clears both members.
    m_canvasObject = canvas ? canvas->canvasObject() : nullptr;
}

std::optional<Annotation> EditorViewModel::selectedAnnotation() const
{
    const std::optional<QUuid> id = m_view.selectedAnnotationID();
    // Null when nothing is selected, or when the selected id no longer names an annotation in the
    // document.
    return id ? m_document.annotation(*id) : std::nullopt;
}

void EditorViewModel::add(const Annotation& annotation)
{
    // A newly added annotation becomes the selection.
    m_document.add(annotation);
    m_view.setSelectedAnnotationID(annotation.id);
}

void EditorViewModel::removeAnnotation(const QUuid& id)
{
    // The selection is cleared only if the removal succeeded and the removed annotation was the
    // selected one.
    if (m_document.removeAnnotation(id) && m_view.selectedAnnotationID() == id)
        m_view.setSelectedAnnotationID(std::nullopt);
}

void EditorViewModel::bringSelectedToFront()
{
    if (const std::optional<QUuid> selected = m_view.selectedAnnotationID())
        m_document.bringToFront(*selected);
}

void EditorViewModel::sendSelectedToBack()
{
    if (const std::optional<QUuid> selected = m_view.selectedAnnotationID())
        m_document.sendToBack(*selected);
}

void EditorViewModel::duplicateSelected()
{
    const std::optional<QUuid> selected = m_view.selectedAnnotationID();
    if (!selected)
        return;
    // The copy becomes the selection; if the document makes no copy, the old selection stays.
    if (const std::optional<QUuid> copy = m_document.duplicate(*selected))
        m_view.setSelectedAnnotationID(copy);
}

void EditorViewModel::clearAnnotations()
{
    if (m_document.clearAnnotations())
        m_view.setSelectedAnnotationID(std::nullopt);
}

void EditorViewModel::applyCrop(const QRectF& rect)
{
    // Refits only when the crop actually changed the document.
    if (m_document.applyCrop(rect))
        refit();
}

void EditorViewModel::resetCrop()
{
    if (m_document.resetCrop())
        refit();
}

void EditorViewModel::refit()
{
    // The flag is raised first, so a canvas that is missing or too small now, e.g. 8 × 600 bounds,
    // still gets its fit later.
    m_view.setNeedsInitialFit(true);
    EditorCanvas* target = canvas();
    if (!target)
        return;
    const QSizeF bounds = target->boundsSize();
    if (bounds.width() > minimumFitSide && bounds.height() > minimumFitSide)
        target->applyFit();
}

// Undo and redo leave zoom, pan and the fit alone: going back over a crop does not refit the view.
void EditorViewModel::undo()
{
    stepThroughHistory(&EditorDocument::undo);
}

void EditorViewModel::redo()
{
    stepThroughHistory(&EditorDocument::redo);
}

void EditorViewModel::finishTextEditing()
{
    if (EditorCanvas* surface = canvas())
        surface->finishTextEditing();
}

void EditorViewModel::stepThroughHistory(bool (EditorDocument::*step)())
{
    // Ends any text editing first, so the step acts on committed content.
    finishTextEditing();
    // Nothing more happens when the document had no step to take.
    if (!(m_document.*step)())
        return;
    // A step can remove the selected annotation, which would leave the selection id dangling.
    forgetVanishedSelection();
    redrawCanvas();
}

void EditorViewModel::forgetVanishedSelection()
{
    const std::optional<QUuid> selected = m_view.selectedAnnotationID();
    if (selected && !m_document.annotation(*selected))
        m_view.setSelectedAnnotationID(std::nullopt);
}

void EditorViewModel::redrawCanvas()
{
    if (EditorCanvas* target = canvas())
        target->setNeedsDisplay();
}

QString EditorViewModel::imageSizeText() const
{
    const QRectF r = m_document.visibleRect();
    // Truncates to whole pixels, e.g. a visible rect of 640.7 × 480.2 reads "640 × 480 px".
    return QStringLiteral("%1 \u00D7 %2 px").arg(qint64(r.width())).arg(qint64(r.height()));
}

QString EditorViewModel::zoomPercentText() const
{
    // Rounds to a whole percent, e.g. a zoom of 0.3337 shows "33%".
    return QStringLiteral("%1%").arg(qint64(std::round(m_view.zoom() * 100)));
}

void EditorViewModel::perform(std::function<void()> command)
{
    // While m_working is above zero, the command waits in m_heldBack; otherwise it runs at once.
    if (m_working > 0) {
        m_heldBack.append(std::move(command));
        return;
    }
    command();
}

void EditorViewModel::endWork()
{
    // While other work is still running (e.g. the counter drops from 2 to 1), the queue keeps
    // waiting.
    if (--m_working > 0)
        return;
    // A command that copies or saves again holds back the ones after it until it is done.
    while (m_working == 0 && !m_heldBack.isEmpty())
        m_heldBack.takeFirst()();
}

std::optional<QImage> EditorViewModel::flattenResponsively()
{
    // A long capture takes a noticeable time to flatten; the window keeps answering meanwhile,
    // and whatever changes then is not what is being flattened.
    return ResponsiveWait::run(m_document.flattening());
}

bool EditorViewModel::copyImage()
{
    finishTextEditing();
    // Counts as work, so commands that arrive during flattening are held back.
    ++m_working;
    // The guard runs endWork on every return, including a failed flatten, so held-back commands
    // are always released.
    const auto done = qScopeGuard([this] { endWork(); });
    const std::optional<QImage> image = flattenResponsively();
    // Without an image, nothing reaches the clipboard and false is returned.
    if (!image)
        return false;
    m_services.clipboard.setImage(*image);
    return true;
}

void EditorViewModel::saveAs()
{
    finishTextEditing();
    ++m_working;
    const auto done = qScopeGuard([this] { endWork(); });
    // The revision and edited flag are read before flattening, because the document can change
    // while the window keeps answering; markWritten then gets the state that was actually
    // flattened.
    const quint64 revision = m_document.revision();
    const bool edited = m_document.isEdited();
    const std::optional<QImage> image = flattenResponsively();
    if (!image)
        return;
    // The write callback passes that pre-flattening revision and flag to markWritten.
    ImageSaver(m_services).save(*image, m_autoSavedURL, [this, revision, edited] {
        m_document.markWritten(revision, edited);
    });
}
