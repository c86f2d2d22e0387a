/*
 * Turns pointer presses, drags, releases, double-clicks, confirm and cancel into changes on the
 * EditorViewModel. The current gesture lives in the m_interaction variant: press picks it by tool,
 * drag acts on whichever alternative it holds, and release sets it back to monostate. A drawn
 * shape stays in m_draftAnnotation and reaches the view model only on release, if valid. A crop
 * rectangle outlives its gesture until it is applied or cancelled. Move and resize delay their
 * history entry to their first change through m_pendingHistoryPush.
 */
#include "Editor/CanvasGesture.h"

#include "Editor/AnnotationHitTest.h"
#include "Editor/EditorViewModel.h"
#include "Editor/GestureGeometry.h"
#include "base/SystemLog.h"

#include <algorithm>
#include <cmath>

namespace {

// A new text box: at least this wide, and these multiples of the font size.
constexpr double textBoxMinimumWidth = 220;
// Example for font size 20: a new text box is max(120, 220) = 220 wide and 30 high.
constexpr double textBoxWidthFactor = 6;
constexpr double textBoxHeightFactor = 1.5;
// Text and step annotations take this width, not the stroke width chosen in the view model.
constexpr double defaultLineWidth = 4;

// A point as the log lines write it: "{x, y}".
QString pointString(const QPointF& p)
{
    // Six significant digits, so 12.3456789 prints as 12.3457.
    return QStringLiteral("{%1, %2}").arg(p.x(), 0, 'g', 6).arg(p.y(), 0, 'g', 6);
}

void log(const QString& text)
{
    SystemLog::trace(QStringLiteral("[DBG-a4f2] ") + text);
}

} // namespace

// Both constructors fill both coordinates from the same geometry, so they describe one position.
CanvasGesture::Pointer CanvasGesture::Pointer::atView(const CanvasGeometry& geometry, const QPointF& view, bool shift)
{
    return { view, geometry.imagePoint(view), shift };
}

CanvasGesture::Pointer CanvasGesture::Pointer::atImage(const CanvasGeometry& geometry, const QPointF& image, bool shift)
{
    return { geometry.viewPoint(image), image, shift };
}

CanvasGesture::CanvasGesture(EditorViewModel& viewModel)
    : m_viewModel(viewModel)
{
}

std::optional<QUuid> CanvasGesture::moving() const
{
    // Only a move or resize in progress names an annotation; every other gesture gives nothing.
    if (const auto* move = std::get_if<MoveSelected>(&m_interaction))
        return move->id;
    if (const auto* resize = std::get_if<ResizeSelected>(&m_interaction))
        return resize->id;
    return std::nullopt;
}

// Lookups

std::optional<int> CanvasGesture::handleAt(const QPointF& view, const CanvasGeometry& geometry) const
{
    // Handles exist only for the selected annotation.
    const std::optional<Annotation> selected = m_viewModel.selectedAnnotation();
    if (!selected)
        return std::nullopt;
    const auto handles = CanvasGeometry::handlePoints(geometry.viewRect(selected->boundingBox()));
    // The first handle in index order within reach wins, which matters when a tiny box puts
    // handles on top of one another.
    for (int i = 0; i < int(handles.size()); ++i) {
        if (std::hypot(handles[i].x() - view.x(), handles[i].y() - view.y()) <= handleGrabRadius)
            return i;
    }
    return std::nullopt;
}

std::optional<Annotation> CanvasGesture::hitTest(const QPointF& image) const
{
    // What lies outside the crop is not shown, so it cannot be picked either.
    if (!m_viewModel.visibleRect().contains(image))
        return std::nullopt;
    // The tolerance is in view points, so it becomes image pixels by dividing by the zoom: at zoom
    // 2 the reach in the image is halved.
    return AnnotationHitTest::topmost(m_viewModel.annotations(), image, hitTolerance / m_viewModel.zoom());
}

// Press

CanvasGesture::Response CanvasGesture::press(const Pointer& pointer, const CanvasGeometry& geometry)
{
    const QPointF& p = pointer.image;
    switch (m_viewModel.tool()) {
    case AnnotationTool::select:
        return pressWithSelectTool(pointer, geometry);
    case AnnotationTool::crop:
        // A new crop replaces the one waiting.
        m_cropDraftRect = QRectF(p, QSizeF(0, 0));
        m_interaction = CropDraft { p };
        return { true, std::nullopt };
    case AnnotationTool::pan:
        // A pan is measured in view points because each step changes the pan, which shifts the
        // image point under the pointer.
        m_interaction = Pan { pointer.view, m_viewModel.panOffset() };
        return {};
    case AnnotationTool::text:
        return createTextAnnotation(p);
    case AnnotationTool::step:
        return createStepAnnotation(p);
    default:
        // The remaining tools (rectangle, line, arrow, pen, blur, pixelate) each have a kind, so
        // the dereference in beginDraft holds.
        return beginDraft(p);
    }
}

CanvasGesture::Response CanvasGesture::pressWithSelectTool(const Pointer& pointer, const CanvasGeometry& geometry)
{
    // Handles come first: they win over an annotation lying on top of them.
    if (const std::optional<int> handle = handleAt(pointer.view, geometry)) {
        // handleAt found a handle only because an annotation is selected.
        const Annotation selected = *m_viewModel.selectedAnnotation();
        // The history entry waits for the first drag step, so a click that moves nothing leaves
        // none.
        m_pendingHistoryPush = true;
        m_interaction = ResizeSelected { selected.id, *handle, selected };
        return {};
    }
    if (const std::optional<Annotation> hit = hitTest(pointer.image)) {
        m_viewModel.setSelectedAnnotationID(hit->id);
        m_pendingHistoryPush = true;
        // The copy taken at press time is what every drag step offsets from.
        m_interaction = MoveSelected { hit->id, pointer.image, *hit };
        return {};
    }
    // A press on empty space clears the selection and starts no gesture.
    m_viewModel.setSelectedAnnotationID(std::nullopt);
    m_interaction = std::monostate {};
    return {};
}

CanvasGesture::Response CanvasGesture::beginDraft(const QPointF& p)
{
    const AnnotationTool tool = m_viewModel.tool();
    log(QStringLiteral("mouseDown tool=%1 image=%2").arg(AnnotationTools::rawValue(tool), pointString(p)));
    Annotation draft(*AnnotationTools::kind(tool));
    draft.color = m_viewModel.drawingColor();
    draft.lineWidth = m_viewModel.strokeWidth();
    draft.fontSize = m_viewModel.fontSize();
    GestureGeometry::startDraft(draft, p);
    // The draft stays private to the gesture until release decides whether to add it.
    m_draftAnnotation = draft;
    m_interaction = CreateDraft {};
    return { true, std::nullopt };
}

CanvasGesture::Response CanvasGesture::createTextAnnotation(const QPointF& p)
{
    const double f = m_viewModel.fontSize();
    Annotation text(AnnotationKind::text);
    text.color = m_viewModel.drawingColor();
    text.fontSize = f;
    text.lineWidth = defaultLineWidth;
    // The click is the box's bottom-left corner.
    text.rect = QRectF(p.x(), p.y(), std::max(textBoxWidthFactor * f, textBoxMinimumWidth), textBoxHeightFactor * f);
    // The text box is added at once, with no draft, and its id goes back to the caller.
    m_viewModel.add(text);
    return { true, text.id };
}

CanvasGesture::Response CanvasGesture::createStepAnnotation(const QPointF& p)
{
    // For font size 20 the badge is a 40 by 40 square centred on the click.
    const double d = 2 * m_viewModel.fontSize();
    Annotation step(AnnotationKind::step);
    step.color = m_viewModel.drawingColor();
    step.fontSize = m_viewModel.fontSize();
    step.lineWidth = defaultLineWidth;
    step.stepNumber = m_viewModel.nextStepNumber();
    step.rect = QRectF(p.x() - d / 2, p.y() - d / 2, d, d);
    m_viewModel.add(step);
    return { true, std::nullopt };
}

// Drag

CanvasGesture::Response CanvasGesture::drag(const Pointer& pointer)
{
    const QPointF& p = pointer.image;
    if (const auto* move = std::get_if<MoveSelected>(&m_interaction)) {
        // Measured from the press, so the annotation follows the pointer exactly.
        updateLive(GestureGeometry::moved(move->original, p - move->startImage));
        return {};
    }
    if (const auto* resize = std::get_if<ResizeSelected>(&m_interaction)) {
        // Unlike a move, the history is pushed on the first drag step even when resizedBox gives
        // no box.
        if (std::exchange(m_pendingHistoryPush, false))
            m_viewModel.pushHistory();
        // Under the least size the annotation keeps the last size it had.
        if (const auto box = GestureGeometry::resizedBox(resize->original.boundingBox(), resize->handle, p)) {
            // Each step resizes a fresh copy of the original, so the steps do not build on one
            // another.
            Annotation resized = resize->original;
            resized.resize(*box);
            updateLive(resized);
        }
        return {};
    }
    if (const auto* pan = std::get_if<Pan>(&m_interaction)) {
        const QPointF moved = pointer.view - pan->startView;
        // The new pan is the pan at press time plus the whole movement since the press.
        m_viewModel.setPanOffset(pan->startOffset + QSizeF(moved.x(), moved.y()));
        return { true, std::nullopt };
    }
    if (const auto* crop = std::get_if<CropDraft>(&m_interaction)) {
        m_cropDraftRect = GestureGeometry::spanned(crop->startImage, p);
        return { true, std::nullopt };
    }
    if (std::holds_alternative<CreateDraft>(m_interaction))
        return dragDraft(p, pointer.shift);
    return {};
}

void CanvasGesture::updateLive(const Annotation& annotation)
{
    // std::exchange clears the flag as it reads it, so the state before the gesture is pushed
    // once, just before the first change.
    if (std::exchange(m_pendingHistoryPush, false))
        m_viewModel.pushHistory();
    // The id is set only while update runs.
    m_liveUpdate = annotation.id;
    m_viewModel.update(annotation);
    m_liveUpdate.reset();
}

CanvasGesture::Response CanvasGesture::dragDraft(const QPointF& p, bool shift)
{
    if (!m_draftAnnotation)
        return {};
    Annotation& draft = *m_draftAnnotation;
    GestureGeometry::dragDraft(draft, p, shift);
    log(QStringLiteral("drag kind=%1 start=%2 end=%3")
            .arg(AnnotationKinds::rawValue(draft.kind), pointString(draft.startPoint), pointString(draft.endPoint)));
    return { true, std::nullopt };
}

// Release

CanvasGesture::Response CanvasGesture::release()
{
    Response response;
    if (std::holds_alternative<CropDraft>(m_interaction)) {
        // A crop narrower or lower than minimumSide is dropped; a larger one stays waiting for a
        // double-click or confirm.
        if (m_cropDraftRect
            && (m_cropDraftRect->width() < GestureGeometry::minimumSide
                || m_cropDraftRect->height() < GestureGeometry::minimumSide)) {
            m_cropDraftRect.reset();
            response.redraw = true;
        }
    } else if (std::holds_alternative<CreateDraft>(m_interaction)) {
        response = finishDraft();
    }
    // Every release ends the gesture and drops any history push still pending.
    m_interaction = std::monostate {};
    m_pendingHistoryPush = false;
    return response;
}

CanvasGesture::Response CanvasGesture::finishDraft()
{
    if (!m_draftAnnotation) {
        log(QStringLiteral("mouseUp with no draft"));
        return {};
    }
    // Taking the draft out leaves none behind, so a later release finds nothing to add.
    const Annotation draft = *std::exchange(m_draftAnnotation, std::nullopt);
    const bool valid = GestureGeometry::isValidDraft(draft);
    log(QStringLiteral("mouseUp kind=%1 valid=%2 start=%3 end=%4 lineWidth=%5")
            .arg(AnnotationKinds::rawValue(draft.kind), valid ? QStringLiteral("yes") : QStringLiteral("no"),
                pointString(draft.startPoint), pointString(draft.endPoint), QString::number(draft.lineWidth, 'f', 1)));
    // A shape too small to be meant is dropped without a word to the user.
    if (valid) {
        m_viewModel.add(draft);
        log(QStringLiteral("added, annotations=%1").arg(m_viewModel.annotations().size()));
    }
    // A redraw is asked for either way, so a dropped draft disappears from the canvas.
    return { true, std::nullopt };
}

// Double-click and keys

CanvasGesture::Response CanvasGesture::doubleClick(const Pointer& pointer)
{
    // A waiting crop is applied by a double-click with any tool.
    if (m_cropDraftRect)
        return applyCropDraft();
    if (m_viewModel.tool() != AnnotationTool::select)
        return {};
    const std::optional<Annotation> hit = hitTest(pointer.image);
    if (!hit)
        return {};
    // A text annotation gives its id without changing the selection; other kinds become selected.
    if (hit->kind == AnnotationKind::text)
        return { false, hit->id };
    m_viewModel.setSelectedAnnotationID(hit->id);
    return {};
}

CanvasGesture::Response CanvasGesture::applyCropDraft()
{
    const QRectF crop = *std::exchange(m_cropDraftRect, std::nullopt);
    m_viewModel.applyCrop(crop);
    return { true, std::nullopt };
}

CanvasGesture::Response CanvasGesture::confirm()
{
    // A waiting crop takes precedence over the selected text.
    if (m_cropDraftRect)
        return applyCropDraft();
    if (const std::optional<Annotation> selected = m_viewModel.selectedAnnotation();
        selected && selected->kind == AnnotationKind::text)
        return { false, selected->id };
    return {};
}

CanvasGesture::Response CanvasGesture::cancel()
{
    // Only when no crop is waiting does cancel clear the selection, and that case asks for no
    // redraw.
    if (m_cropDraftRect) {
        m_cropDraftRect.reset();
        return { true, std::nullopt };
    }
    if (m_viewModel.selectedAnnotationID())
        m_viewModel.setSelectedAnnotationID(std::nullopt);
    return {};
}
