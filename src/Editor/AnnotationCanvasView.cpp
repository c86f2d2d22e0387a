#include "Editor/AnnotationCanvasView.h"

#include "Editor/AnnotationHitTest.h"
#include "Editor/AnnotationRenderer.h"
#include "Editor/CaseTable.h"
#include "Editor/EditorPalette.h"
#include "Editor/EditorViewModel.h"
#include "Editor/GestureGeometry.h"
#include "Editor/InlineTextField.h"
#include "base/SystemLog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr double wheelZoomFactor = 1.1;
// The inline text field: its least height, and how far it reaches past the box on each side.
constexpr double fieldMinimumHeight = 28;
constexpr double fieldHeightFactor = 1.4;
constexpr double fieldOverhang = 80;
constexpr double fieldMinimumWidth = 200;
// A new text box: at least this wide, and these multiples of the font size.
constexpr double textBoxMinimumWidth = 220;
constexpr double textBoxWidthFactor = 6;
constexpr double textBoxHeightFactor = 1.5;
constexpr double defaultLineWidth = 4;

struct ToolCursor {
    AnnotationTool key;
    Qt::CursorShape shape;
};

// The cursor of each tool while the pointer is not over a handle.
constexpr std::array<ToolCursor, 11> toolCursors { {
    { AnnotationTool::select, Qt::ArrowCursor },
    { AnnotationTool::crop, Qt::CrossCursor },
    { AnnotationTool::pan, Qt::OpenHandCursor },
    { AnnotationTool::text, Qt::PointingHandCursor },
    { AnnotationTool::step, Qt::PointingHandCursor },
    { AnnotationTool::rectangle, Qt::CrossCursor },
    { AnnotationTool::line, Qt::CrossCursor },
    { AnnotationTool::arrow, Qt::CrossCursor },
    { AnnotationTool::pen, Qt::CrossCursor },
    { AnnotationTool::blur, Qt::CrossCursor },
    { AnnotationTool::pixelate, Qt::CrossCursor },
} };
static_assert(CaseTable::coversEachOnce(toolCursors, AnnotationTools::allCases));

// The cursor over each handle: corners a cross, top and bottom middles up-down, sides left-right.
constexpr Qt::CursorShape handleCursors[] = { Qt::CrossCursor, Qt::SizeVerCursor, Qt::CrossCursor, Qt::SizeHorCursor,
    Qt::CrossCursor, Qt::SizeVerCursor, Qt::CrossCursor, Qt::SizeHorCursor };

// A point as the log lines write it: "{x, y}".
QString pointString(const QPointF& p)
{
    return QStringLiteral("{%1, %2}").arg(p.x(), 0, 'g', 6).arg(p.y(), 0, 'g', 6);
}

void log(const QString& text)
{
    SystemLog::trace(QStringLiteral("[DBG-a4f2] ") + text);
}

} // namespace

AnnotationCanvasView::AnnotationCanvasView(EditorViewModel& viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_painter(viewModel.baseImage())
{
    setFocusPolicy(Qt::StrongFocus);
    // Mouse moves without a button set the cursor for the tool and the handles.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_viewModel.setCanvas(this);
    // Every change only marks the canvas; one paint follows however many changes came first.
    for (auto signal : { &EditorViewModel::selectedAnnotationIDChanged, &EditorViewModel::zoomChanged,
             &EditorViewModel::panOffsetChanged, &EditorViewModel::cropRectChanged })
        connect(&m_viewModel, signal, this, qOverload<>(&QWidget::update));
    connect(&m_viewModel, &EditorViewModel::annotationsChanged, this, &AnnotationCanvasView::annotationsDidChange);
    m_sharpenTimer.setSingleShot(true);
    m_sharpenTimer.setInterval(0);
    connect(&m_sharpenTimer, &QTimer::timeout, this, [this] {
        m_paintSharp = true;
        update();
    });
}

AnnotationCanvasView::~AnnotationCanvasView() = default;

CanvasGeometry AnnotationCanvasView::canvasGeometry() const
{
    return { QSizeF(size()), m_viewModel.visibleRect(), m_viewModel.zoom(), m_viewModel.panOffset() };
}

QTransform AnnotationCanvasView::widgetToView() const
{
    return QTransform(1, 0, 0, -1, 0, height());
}

QPointF AnnotationCanvasView::viewPoint(const QPointF& widgetPosition) const
{
    return widgetToView().map(widgetPosition);
}

void AnnotationCanvasView::applyFit()
{
    const CanvasGeometry g = canvasGeometry();
    m_viewModel.setZoom(CanvasGeometry::fitZoom(g.bounds, g.visible));
    m_viewModel.setPanOffset(QSizeF(0, 0));
    m_viewModel.setNeedsInitialFit(false);
    update();
}

void AnnotationCanvasView::setZoom(double zoom, std::optional<QPointF> around)
{
    const double clamped = std::min(CanvasGeometry::maximumZoom, std::max(CanvasGeometry::minimumZoom, zoom));
    const CanvasGeometry g = canvasGeometry();
    const QPointF anchor = around.value_or(QPointF(g.bounds.width() / 2, g.bounds.height() / 2));
    const QPointF fixed = g.imagePoint(anchor);
    m_viewModel.setNeedsInitialFit(false);
    m_viewModel.setZoom(clamped);
    m_viewModel.setPanOffset(g.panKeeping(fixed, anchor, clamped));
    update();
}

bool AnnotationCanvasView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
        // The editor's keys and menu commands reach the canvas whenever its window is active.
        if (!m_editingField)
            setFocus(Qt::ActiveWindowFocusReason);
        break;
    case QEvent::NativeGesture: {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            setZoom(m_viewModel.zoom() * (1 + gesture->value()), viewPoint(gesture->position()));
            event->accept();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

void AnnotationCanvasView::annotationsDidChange()
{
    // The layers keep up with the one annotation drawn apart from them; any other change is new.
    if (!(m_liveUpdate && m_liveUpdate == m_painter.layersExclude()))
        ++m_annotationsGeneration;
    update();
}

void AnnotationCanvasView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_viewModel.needsInitialFit() && width() > 10 && height() > 10)
        applyFit();
}

// Painting

void AnnotationCanvasView::paintEvent(QPaintEvent*)
{
    CanvasPainter::Scene scene;
    scene.geometry = canvasGeometry();
    scene.widgetToView = widgetToView();
    scene.size = size();
    scene.devicePixelRatio = devicePixelRatioF();
    scene.annotations = &m_viewModel.annotations();
    scene.annotationsGeneration = m_annotationsGeneration;
    if (const auto* move = std::get_if<MoveSelected>(&m_interaction))
        scene.moving = move->id;
    else if (const auto* resize = std::get_if<ResizeSelected>(&m_interaction))
        scene.moving = resize->id;
    scene.editing = m_editingAnnotationID;
    scene.draft = &m_draftAnnotation;
    scene.cropDraft = &m_cropDraftRect;
    scene.selected = selectedAnnotation();
    scene.accent = EditorPalette::accent(palette());
    scene.effects = m_viewModel.effects();
    scene.allowStandIn = !m_paintSharp;
    m_paintSharp = false;
    QPainter painter(this);
    if (m_painter.paint(painter, scene))
        m_sharpenTimer.start();
}

// Lookups

std::optional<Annotation> AnnotationCanvasView::selectedAnnotation() const
{
    const std::optional<QUuid> id = m_viewModel.selectedAnnotationID();
    return id ? m_viewModel.annotation(*id) : std::nullopt;
}

std::optional<int> AnnotationCanvasView::handleAt(const QPointF& view) const
{
    const std::optional<Annotation> selected = selectedAnnotation();
    if (!selected)
        return std::nullopt;
    const auto handles = CanvasGeometry::handlePoints(canvasGeometry().viewRect(selected->boundingBox()));
    for (int i = 0; i < int(handles.size()); ++i) {
        if (std::hypot(handles[i].x() - view.x(), handles[i].y() - view.y()) <= handleGrabRadius)
            return i;
    }
    return std::nullopt;
}

std::optional<Annotation> AnnotationCanvasView::hitTest(const QPointF& image) const
{
    // What lies outside the crop is not shown, so it cannot be picked either.
    if (!m_viewModel.visibleRect().contains(image))
        return std::nullopt;
    return AnnotationHitTest::topmost(m_viewModel.annotations(), image, hitTolerance / m_viewModel.zoom());
}

// Pointer

void AnnotationCanvasView::beginPress()
{
    commitTextEditing();
    if (!m_editingField)
        setFocus(Qt::MouseFocusReason);
}

void AnnotationCanvasView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF v = viewPoint(event->position());
    beginPress();
    const QPointF p = canvasGeometry().imagePoint(v);
    switch (m_viewModel.tool()) {
    case AnnotationTool::select:
        pressWithSelectTool(v, p);
        break;
    case AnnotationTool::crop:
        m_cropDraftRect = QRectF(p, QSizeF(0, 0));
        m_interaction = CropDraft { p };
        break;
    case AnnotationTool::pan:
        m_interaction = Pan { v, m_viewModel.panOffset() };
        break;
    case AnnotationTool::text:
        createTextAnnotation(p);
        break;
    case AnnotationTool::step:
        createStepAnnotation(p);
        break;
    default:
        beginDraft(p);
        break;
    }
}

void AnnotationCanvasView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const QPointF v = viewPoint(event->position());
    beginPress();
    handleDoubleClick(canvasGeometry().imagePoint(v));
}

void AnnotationCanvasView::pressWithSelectTool(const QPointF& view, const QPointF& image)
{
    // Handles come first: they win over an annotation lying on top of them.
    if (const std::optional<int> handle = handleAt(view)) {
        const Annotation selected = *selectedAnnotation();
        m_pendingHistoryPush = true;
        m_interaction = ResizeSelected { selected.id, *handle, selected };
        return;
    }
    if (const std::optional<Annotation> hit = hitTest(image)) {
        m_viewModel.setSelectedAnnotationID(hit->id);
        m_pendingHistoryPush = true;
        m_interaction = MoveSelected { hit->id, image, *hit };
        return;
    }
    m_viewModel.setSelectedAnnotationID(std::nullopt);
    m_interaction = std::monostate {};
}

void AnnotationCanvasView::beginDraft(const QPointF& p)
{
    const AnnotationTool tool = m_viewModel.tool();
    log(QStringLiteral("mouseDown tool=%1 image=%2").arg(AnnotationTools::rawValue(tool), pointString(p)));
    Annotation draft(*AnnotationTools::kind(tool));
    draft.color = m_viewModel.drawingColor();
    draft.lineWidth = m_viewModel.strokeWidth();
    draft.fontSize = m_viewModel.fontSize();
    GestureGeometry::startDraft(draft, p);
    m_draftAnnotation = draft;
    m_interaction = CreateDraft {};
    update();
}

void AnnotationCanvasView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF v = viewPoint(event->position());
    if (!(event->buttons() & Qt::LeftButton)) {
        updateCursor(v);
        return;
    }
    const QPointF p = canvasGeometry().imagePoint(v);
    if (auto* move = std::get_if<MoveSelected>(&m_interaction)) {
        if (std::exchange(m_pendingHistoryPush, false))
            m_viewModel.pushHistory();
        // Measured from the press, so the annotation follows the pointer exactly.
        m_liveUpdate = move->id;
        m_viewModel.update(GestureGeometry::moved(move->original, p - move->startImage));
        m_liveUpdate.reset();
    } else if (auto* resize = std::get_if<ResizeSelected>(&m_interaction)) {
        if (std::exchange(m_pendingHistoryPush, false))
            m_viewModel.pushHistory();
        if (const auto box = GestureGeometry::resizedBox(resize->original.boundingBox(), resize->handle, p)) {
            Annotation resized = resize->original;
            resized.resize(*box);
            m_liveUpdate = resize->id;
            m_viewModel.update(resized);
            m_liveUpdate.reset();
        }
    } else if (auto* pan = std::get_if<Pan>(&m_interaction)) {
        const QPointF moved = v - pan->startView;
        m_viewModel.setPanOffset(pan->startOffset + QSizeF(moved.x(), moved.y()));
        update();
    } else if (auto* crop = std::get_if<CropDraft>(&m_interaction)) {
        m_cropDraftRect = GestureGeometry::spanned(crop->startImage, p);
        update();
    } else if (std::holds_alternative<CreateDraft>(m_interaction)) {
        dragDraft(p, event->modifiers() & Qt::ShiftModifier);
    }
}

void AnnotationCanvasView::dragDraft(const QPointF& p, bool shift)
{
    if (!m_draftAnnotation)
        return;
    Annotation& draft = *m_draftAnnotation;
    GestureGeometry::dragDraft(draft, p, shift);
    log(QStringLiteral("drag kind=%1 start=%2 end=%3")
            .arg(AnnotationKinds::rawValue(draft.kind), pointString(draft.startPoint), pointString(draft.endPoint)));
    update();
}

void AnnotationCanvasView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (std::holds_alternative<CropDraft>(m_interaction)) {
        if (m_cropDraftRect
            && (m_cropDraftRect->width() < GestureGeometry::minimumSide
                || m_cropDraftRect->height() < GestureGeometry::minimumSide)) {
            m_cropDraftRect.reset();
            update();
        }
    } else if (std::holds_alternative<CreateDraft>(m_interaction)) {
        finishDraft();
    }
    m_interaction = std::monostate {};
}

void AnnotationCanvasView::finishDraft()
{
    if (!m_draftAnnotation) {
        log(QStringLiteral("mouseUp with no draft"));
        return;
    }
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
    update();
}

void AnnotationCanvasView::handleDoubleClick(const QPointF& p)
{
    // A waiting crop is applied by a double-click with any tool.
    if (m_cropDraftRect) {
        applyCropDraft();
        return;
    }
    if (m_viewModel.tool() != AnnotationTool::select)
        return;
    const std::optional<Annotation> hit = hitTest(p);
    if (!hit)
        return;
    if (hit->kind == AnnotationKind::text)
        beginTextEditing(hit->id);
    else
        m_viewModel.setSelectedAnnotationID(hit->id);
}

void AnnotationCanvasView::applyCropDraft()
{
    const QRectF crop = *std::exchange(m_cropDraftRect, std::nullopt);
    m_viewModel.applyCrop(crop);
    update();
}

void AnnotationCanvasView::createTextAnnotation(const QPointF& p)
{
    const double f = m_viewModel.fontSize();
    Annotation text(AnnotationKind::text);
    text.color = m_viewModel.drawingColor();
    text.fontSize = f;
    text.lineWidth = defaultLineWidth;
    // The click is the box's bottom-left corner.
    text.rect = QRectF(p.x(), p.y(), std::max(textBoxWidthFactor * f, textBoxMinimumWidth), textBoxHeightFactor * f);
    m_viewModel.add(text);
    beginTextEditing(text.id);
}

void AnnotationCanvasView::createStepAnnotation(const QPointF& p)
{
    const double d = 2 * m_viewModel.fontSize();
    Annotation step(AnnotationKind::step);
    step.color = m_viewModel.drawingColor();
    step.fontSize = m_viewModel.fontSize();
    step.lineWidth = defaultLineWidth;
    step.stepNumber = m_viewModel.nextStepNumber();
    step.rect = QRectF(p.x() - d / 2, p.y() - d / 2, d, d);
    m_viewModel.add(step);
}

void AnnotationCanvasView::updateCursor(const QPointF& view)
{
    const AnnotationTool tool = m_viewModel.tool();
    Qt::CursorShape shape = CaseTable::row(toolCursors, tool).shape;
    if (tool == AnnotationTool::select) {
        if (const std::optional<int> handle = handleAt(view))
            shape = handleCursors[*handle];
    }
    setCursor(shape);
}

void AnnotationCanvasView::wheelEvent(QWheelEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier)) {
        // With Alt held, Qt on X11 turns a vertical wheel into a horizontal one.
        int delta = event->angleDelta().y();
        if (delta == 0 && (modifiers & Qt::AltModifier))
            delta = event->angleDelta().x();
        const double factor = delta > 0 ? wheelZoomFactor : 1 / wheelZoomFactor;
        setZoom(m_viewModel.zoom() * factor, viewPoint(event->position()));
    } else {
        // Points from precise devices, lines from wheels.
        const QPointF delta = event->pixelDelta().isNull()
            ? QPointF(event->angleDelta()) / QWheelEvent::DefaultDeltasPerStep * QApplication::wheelScrollLines()
            : QPointF(event->pixelDelta());
        const QSizeF pan = m_viewModel.panOffset();
        m_viewModel.setPanOffset(QSizeF(pan.width() - delta.x(), pan.height() - delta.y()));
        m_viewModel.setNeedsInitialFit(false);
        update();
    }
    event->accept();
}

// Keys and menu commands

void AnnotationCanvasView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_cropDraftRect) {
            applyCropDraft();
        } else if (const std::optional<Annotation> selected = selectedAnnotation();
                   selected && selected->kind == AnnotationKind::text) {
            beginTextEditing(selected->id);
        }
        break;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        deleteSelection();
        break;
    case Qt::Key_Escape:
        if (m_cropDraftRect) {
            m_cropDraftRect.reset();
            update();
        } else if (m_viewModel.selectedAnnotationID()) {
            m_viewModel.setSelectedAnnotationID(std::nullopt);
        }
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // These keys are the canvas's even when they change nothing.
    event->accept();
}

void AnnotationCanvasView::performSave()
{
    m_viewModel.saveAs();
}

void AnnotationCanvasView::performUndo()
{
    m_viewModel.undo();
}

void AnnotationCanvasView::performRedo()
{
    m_viewModel.redo();
}

void AnnotationCanvasView::copy()
{
    m_viewModel.copyImage();
}

void AnnotationCanvasView::deleteSelection()
{
    if (const std::optional<QUuid> id = m_viewModel.selectedAnnotationID())
        m_viewModel.removeAnnotation(*id);
}

// Inline text editing

void AnnotationCanvasView::beginTextEditing(const QUuid& id)
{
    commitTextEditing();
    const std::optional<Annotation> annotation = m_viewModel.annotation(id);
    if (!annotation || annotation->kind != AnnotationKind::text)
        return;
    m_viewModel.setSelectedAnnotationID(id);

    const double z = m_viewModel.zoom();
    auto* field = new InlineTextField(this);
    field->setLook(annotation->fontSize * z, annotation->color);
    // Wider than the box by a margin on each side, centred on its middle line. The field keeps
    // this frame until it closes, whatever the zoom or pan does meanwhile.
    const QRectF box = canvasGeometry().viewRect(annotation->rect);
    const double h = std::max(fieldHeightFactor * annotation->fontSize * z, fieldMinimumHeight);
    const double w = std::max(box.width() + 2 * fieldOverhang, fieldMinimumWidth);
    const QRectF frame(box.x() - fieldOverhang, box.center().y() - h / 2, w, h);
    field->setGeometry(widgetToView().mapRect(frame).toRect());
    connect(field, &QLineEdit::returnPressed, this, &AnnotationCanvasView::commitTextEditing);
    connect(field, &InlineTextField::editingLeft, this, &AnnotationCanvasView::commitTextEditing);
    field->setText(annotation->text);
    field->show();
    m_editingField = field;
    m_editingAnnotationID = id;
    field->setFocus(Qt::OtherFocusReason);
    update();
}

void AnnotationCanvasView::commitTextEditing()
{
    // Taken first: closing the field moves the focus, which reports the end of editing again.
    InlineTextField* field = m_editingField.data();
    const std::optional<QUuid> id = std::exchange(m_editingAnnotationID, std::nullopt);
    m_editingField = nullptr;
    if (field && id) {
        if (std::optional<Annotation> annotation = m_viewModel.annotation(*id)) {
            const QString text = field->text().trimmed();
            if (text.isEmpty()) {
                m_viewModel.removeAnnotation(*id);
            } else if (text != annotation->text) {
                annotation->text = text;
                m_viewModel.update(*annotation);
            }
        }
    }
    if (field) {
        // Keys keep reaching the canvas once the field is gone.
        if (field->hasFocus())
            setFocus(Qt::OtherFocusReason);
        field->hide();
        field->deleteLater();
    }
    update();
}
