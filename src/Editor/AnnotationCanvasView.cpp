#include "Editor/AnnotationCanvasView.h"

#include "Editor/AnnotationRenderer.h"
#include "Editor/EditorPalette.h"
#include "Editor/EditorViewModel.h"
#include "Editor/InlineTextField.h"
#include "base/CaseTable.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>

namespace {

constexpr double wheelZoomFactor = 1.1;
// One line of wheel scrolling in view points, as Qt's scroll areas take it.
constexpr int scrollLineHeight = 20;
// The inline text field: its least height, and how far it reaches past the box on each side.
constexpr double fieldMinimumHeight = 28;
constexpr double fieldHeightFactor = 1.4;
constexpr double fieldOverhang = 80;
constexpr double fieldMinimumWidth = 200;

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

} // namespace

AnnotationCanvasView::AnnotationCanvasView(EditorViewModel& viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_gesture(viewModel)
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
    // The layers drew a placeholder where the effect was not ready.
    connect(&m_viewModel, &EditorViewModel::effectImageReady, this, [this] {
        ++m_annotationsGeneration;
        update();
    });
    for (auto signal :
        { &EditorViewModel::zoomChanged, &EditorViewModel::panOffsetChanged, &EditorViewModel::cropRectChanged })
        connect(&m_viewModel, signal, this, &AnnotationCanvasView::updateScrollBars);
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
    const std::optional<QUuid> live = m_gesture.liveUpdate();
    if (!(live && live == m_painter.layersExclude()))
        ++m_annotationsGeneration;
    update();
}

void AnnotationCanvasView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateScrollBars();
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
    scene.moving = m_gesture.moving();
    scene.editing = m_editingAnnotationID;
    scene.draft = &m_gesture.draftAnnotation();
    scene.cropDraft = &m_gesture.cropDraftRect();
    scene.selected = m_viewModel.selectedAnnotation();
    scene.accent = EditorPalette::accent(palette());
    scene.effects = m_viewModel.canvasEffects();
    scene.allowStandIn = !m_paintSharp;
    m_paintSharp = false;
    QPainter painter(this);
    if (m_painter.paint(painter, scene))
        m_sharpenTimer.start();
}

// Pointer

void AnnotationCanvasView::beginPress()
{
    commitTextEditing();
    if (!m_editingField)
        setFocus(Qt::MouseFocusReason);
}

CanvasGesture::Pointer AnnotationCanvasView::pointer(const QMouseEvent& event) const
{
    return CanvasGesture::Pointer::atView(
        canvasGeometry(), viewPoint(event.position()), event.modifiers() & Qt::ShiftModifier);
}

void AnnotationCanvasView::respond(const CanvasGesture::Response& response)
{
    if (response.editText)
        beginTextEditing(*response.editText);
    if (response.redraw)
        update();
}

void AnnotationCanvasView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    beginPress();
    respond(m_gesture.press(pointer(*event), canvasGeometry()));
}

void AnnotationCanvasView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    beginPress();
    respond(m_gesture.doubleClick(pointer(*event)));
}

void AnnotationCanvasView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        updateCursor(viewPoint(event->position()));
        return;
    }
    respond(m_gesture.drag(pointer(*event)));
}

void AnnotationCanvasView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    respond(m_gesture.release());
}

void AnnotationCanvasView::updateCursor(const QPointF& view)
{
    const AnnotationTool tool = m_viewModel.tool();
    Qt::CursorShape shape = CaseTable::row(toolCursors, tool).shape;
    if (tool == AnnotationTool::select) {
        if (const std::optional<int> handle = m_gesture.handleAt(view, canvasGeometry()))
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
        // Pixels from touchpads; from wheels, lines of the height other views scroll by.
        const QPointF delta = event->pixelDelta().isNull() ? QPointF(event->angleDelta())
                / QWheelEvent::DefaultDeltasPerStep * QApplication::wheelScrollLines() * scrollLineHeight
                                                           : QPointF(event->pixelDelta());
        const QSizeF pan = m_viewModel.panOffset();
        m_viewModel.setPanOffset(QSizeF(pan.width() - delta.x(), pan.height() - delta.y()));
        m_viewModel.setNeedsInitialFit(false);
        update();
    }
    event->accept();
}

// Scroll bars

void AnnotationCanvasView::setScrollBars(QScrollBar* horizontal, QScrollBar* vertical)
{
    m_horizontalBar = horizontal;
    m_verticalBar = vertical;
    for (QScrollBar* bar : { horizontal, vertical }) {
        bar->setSingleStep(scrollLineHeight);
        bar->hide();
        connect(bar, &QScrollBar::valueChanged, this, &AnnotationCanvasView::scrollBarMoved);
    }
    updateScrollBars();
}

void AnnotationCanvasView::updateScrollBars()
{
    if (!m_horizontalBar || !m_verticalBar)
        return;
    // A bar's value is how far the view's leading edge lies past the image's (left, top), in view
    // points; a pan beyond the image widens the range rather than being cut back.
    const CanvasGeometry g = canvasGeometry();
    const QSizeF display = g.displaySize();
    const QPointF origin = g.imageOrigin();
    struct Axis {
        QScrollBar* bar;
        double content;
        double page;
        double value;
    };
    const Axis axes[] = {
        { m_horizontalBar, display.width(), g.bounds.width(), -origin.x() },
        { m_verticalBar, display.height(), g.bounds.height(), origin.y() + display.height() - g.bounds.height() },
    };
    const QScopedValueRollback placing(m_placingScrollBars, true);
    for (const Axis& axis : axes) {
        // An image smaller than the view rests anywhere between its edges (centred at first).
        const int value = int(std::lround(axis.value));
        const int slack = int(std::lround(axis.content - axis.page));
        const int low = std::min(0, slack), high = std::max(0, slack);
        axis.bar->setRange(std::min(low, value), std::max(high, value));
        axis.bar->setPageStep(std::max(1, int(axis.page)));
        axis.bar->setValue(value);
        axis.bar->setVisible(slack > 0 || value < low || value > high);
    }
}

void AnnotationCanvasView::scrollBarMoved()
{
    if (m_placingScrollBars || !m_horizontalBar || !m_verticalBar)
        return;
    // The inverse of updateScrollBars(): the pan that puts the image where the bars say.
    const CanvasGeometry g = canvasGeometry();
    const QSizeF display = g.displaySize();
    const double x = m_horizontalBar->value(), y = m_verticalBar->value();
    m_viewModel.setPanOffset(
        QSizeF((display.width() - g.bounds.width()) / 2 - x, y - (display.height() - g.bounds.height()) / 2));
    m_viewModel.setNeedsInitialFit(false);
    update();
}

// Keys and menu commands

void AnnotationCanvasView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        respond(m_gesture.confirm());
        break;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        deleteSelection();
        break;
    case Qt::Key_Escape:
        respond(m_gesture.cancel());
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // These keys are the canvas's even when they change nothing.
    event->accept();
}

// The menu's commands wait for a copy or save under way, as the toolbar's do.

void AnnotationCanvasView::performSave()
{
    m_viewModel.perform([this] { m_viewModel.saveAs(); });
}

void AnnotationCanvasView::performUndo()
{
    m_viewModel.perform([this] { m_viewModel.undo(); });
}

void AnnotationCanvasView::performRedo()
{
    m_viewModel.perform([this] { m_viewModel.redo(); });
}

void AnnotationCanvasView::copy()
{
    m_viewModel.perform([this] { m_viewModel.copyImage(); });
}

void AnnotationCanvasView::deleteSelection()
{
    m_viewModel.perform([this] {
        if (const std::optional<QUuid> id = m_viewModel.selectedAnnotationID())
            m_viewModel.removeAnnotation(*id);
    });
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
    connect(field, &InlineTextField::escapePressed, this, &AnnotationCanvasView::commitTextEditing);
    connect(field, &InlineTextField::imageCopyRequested, this, &AnnotationCanvasView::copy);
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
