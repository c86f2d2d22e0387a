#include "Capture/OverlaySelectionView.h"

#include "Capture/DisplayCoordinator.h"
#include "Capture/SelectionOverlayController.h"
#include "platform/EventModifierFlags.h"
#include "platform/ScreenProvider.h"
#include "platform/ViewCoordinates.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

const QColor dimColour = QColor::fromRgbF(0, 0, 0, 0.25);
const QColor borderOuterColour = QColor::fromRgbF(1, 1, 1, 0.95);
const QColor borderInnerColour = QColor::fromRgbF(0, 0, 0, 0.5);
const QColor badgeColour = QColor::fromRgbF(0, 0, 0, 0.75);
const QColor crosshairColour = QColor::fromRgbF(1, 1, 1, 0.6);
const QColor barColour = QColor::fromRgbF(0, 0, 0, 0.7);

struct Instruction {
    SelectionMode mode;
    const char* text;
};
constexpr Instruction instructions[] = {
    { SelectionMode::area, "Drag to select an area  \u2022  Esc or right-click to cancel" },
    { SelectionMode::window, "Click the window you want  \u2022  Esc or right-click to cancel" },
    { SelectionMode::areaOrWindow,
        "Drag to select an area, or click to pick a window  \u2022  Esc or right-click to cancel" },
};

QString instructionText(SelectionMode mode)
{
    for (const Instruction& entry : instructions) {
        if (entry.mode == mode)
            return QString::fromUtf8(entry.text);
    }
    return {};
}

QSizeF textSize(const QFont& font, const QString& text)
{
    const QFontMetricsF metrics(font);
    return QSizeF(metrics.horizontalAdvance(text), metrics.height());
}

// Text whose box has its bottom-left corner at `at` (view coordinates).
void drawText(QPainter& painter, const QFont& font, const QString& text, QPointF at, double viewHeight)
{
    const QFontMetricsF metrics(font);
    const double top = viewHeight - (at.y() + metrics.height());
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(at.x(), top + metrics.ascent()), text);
}

void fillRoundedRect(QPainter& painter, const QRectF& qtRect, double radius, const QColor& colour)
{
    QPainterPath path;
    path.addRoundedRect(qtRect, radius, radius);
    painter.fillPath(path, colour);
}

void strokeRect(QPainter& painter, const QRectF& qtRect, const QColor& colour, double width)
{
    QPen pen(colour, width);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(qtRect);
}

} // namespace

OverlaySelectionView::OverlaySelectionView(
    ScreenInfo screen, SelectionOverlayController* controller, const ScreenProvider& pointer, QWidget* parent)
    : QWidget(parent)
    , m_screen(std::move(screen))
    , m_controller(controller)
    , m_pointer(pointer)
{
    resize(m_screen.frame.size().toSize());
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void OverlaySelectionView::setBackdrop(QImage backdrop)
{
    m_backdrop = std::move(backdrop);
    // A window that cannot be translucent must still show something beneath the dim.
    if (m_backdrop.isNull()) {
        m_backdrop = QImage(1, 1, QImage::Format_RGB32);
        m_backdrop.fill(Qt::black);
    }
    update();
}

QFont OverlaySelectionView::badgeFont()
{
    // Qt 6.4 has no font-feature switch for tabular digits; the desktop's sans fonts
    // (DejaVu, Noto, Cantarell) draw their digits at one width already.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}

QFont OverlaySelectionView::instructionFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    return font;
}

QString OverlaySelectionView::sizeLabelText(double pixelWidth, double pixelHeight)
{
    return QString::number(qint64(std::trunc(pixelWidth))) + QStringLiteral(" \u00d7 ")
        + QString::number(qint64(std::trunc(pixelHeight))) + QStringLiteral(" px");
}

QRectF OverlaySelectionView::bounds() const
{
    return QRectF(QPointF(0, 0), m_screen.frame.size());
}

void OverlaySelectionView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_backdrop.isNull()) {
        // The translucent window's store starts cleared, but only the damaged part of it.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
    }
    draw(painter);
}

void OverlaySelectionView::draw(QPainter& painter) const
{
    const QRectF view = bounds();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_backdrop.isNull()) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(view, m_backdrop);
    }

    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(view, dimColour);
    const double scale = m_screen.backingScaleFactor;
    const QPointF origin(m_screen.frame.x(), m_screen.frame.y());
    const SelectionOverlayController* controller = m_controller.data();
    const SelectionMode mode = controller ? controller->mode() : SelectionMode::areaOrWindow;

    const std::optional<QRectF> drag = controller ? controller->currentGlobalRect() : std::nullopt;
    const std::optional<WindowInfo> hover = controller ? controller->hoverWindow() : std::nullopt;
    if (drag) {
        const QRectF local = drag->translated(-origin);
        if (local.width() >= 1 && local.height() >= 1) {
            clearToScreen(painter, local);
            drawBorder(painter, local);
            drawSizeLabel(painter, local, drag->width() * scale, drag->height() * scale);
            drawInstructionBar(painter);
            painter.restore();
            return;
        }
    } else if (mode != SelectionMode::area && hover
        && DisplayCoordinator::contains(m_screen.frame, hover->frame.center())) {
        const QRectF local = hover->frame.translated(-origin);
        keepPartOfDim(painter, local);
        drawBorder(painter, local);
        drawBadge(painter, hover->summary(), QPointF(local.left(), local.y() + local.height() + 8));
        drawInstructionBar(painter);
        painter.restore();
        return;
    }

    const QPointF pointer = m_pointer.pointerLocation();
    if (DisplayCoordinator::contains(m_screen.frame, pointer))
        drawCrosshair(painter, pointer - origin);
    drawInstructionBar(painter);
    painter.restore();
}

void OverlaySelectionView::clearToScreen(QPainter& painter, const QRectF& rect) const
{
    const QRectF qtRect = ViewCoordinates::toQt(rect, bounds().height());
    painter.save();
    if (m_backdrop.isNull()) {
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillRect(qtRect, Qt::transparent);
    } else {
        painter.setClipRect(qtRect);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(bounds(), m_backdrop);
    }
    painter.restore();
}

void OverlaySelectionView::keepPartOfDim(QPainter& painter, const QRectF& rect) const
{
    // Destination-out with the dim's own colour keeps 0.75 of it: alpha 0.1875.
    const QRectF qtRect = ViewCoordinates::toQt(rect, bounds().height());
    painter.save();
    if (m_backdrop.isNull()) {
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.fillRect(qtRect, dimColour);
    } else {
        // The same picture over an opaque backdrop: the screen, then what stays of the dim.
        painter.setClipRect(qtRect);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(bounds(), m_backdrop);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.fillRect(qtRect, QColor::fromRgbF(0, 0, 0, dimColour.alphaF() * (1 - dimColour.alphaF())));
    }
    painter.restore();
}

void OverlaySelectionView::drawBorder(QPainter& painter, const QRectF& rect) const
{
    const double height = bounds().height();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    strokeRect(painter, ViewCoordinates::toQt(rect.adjusted(0.5, 0.5, -0.5, -0.5), height), borderOuterColour, 2);
    strokeRect(painter, ViewCoordinates::toQt(rect.adjusted(2, 2, -2, -2), height), borderInnerColour, 0.5);
}

void OverlaySelectionView::drawSizeLabel(
    QPainter& painter, const QRectF& rect, double pixelWidth, double pixelHeight) const
{
    drawBadge(painter, sizeLabelText(pixelWidth, pixelHeight), QPointF(rect.left(), rect.y() + rect.height() + 8));
}

void OverlaySelectionView::drawBadge(QPainter& painter, const QString& text, QPointF at) const
{
    const QRectF view = bounds();
    const QFont font = badgeFont();
    const QSizeF size = textSize(font, text);
    const double x = at.x();
    double y = at.y();
    // No room above: the badge moves inside, its top edge on the selection's top edge.
    if (at.y() + size.height() + 12 > view.height())
        y = at.y() - size.height() - 16;
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    fillRoundedRect(painter, ViewCoordinates::toQt(QRectF(x, y, size.width() + 14, size.height() + 8), view.height()),
        5, badgeColour);
    drawText(painter, font, text, QPointF(x + 7, y + 4), view.height());
}

void OverlaySelectionView::drawCrosshair(QPainter& painter, QPointF at) const
{
    const QRectF view = bounds();
    const QPointF p = ViewCoordinates::toQt(at, view.height());
    QPainterPath path;
    path.moveTo(0, p.y());
    path.lineTo(view.width(), p.y());
    path.moveTo(p.x(), 0);
    path.lineTo(p.x(), view.height());
    QPen pen(crosshairColour, 1);
    pen.setCapStyle(Qt::FlatCap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.strokePath(path, pen);
}

void OverlaySelectionView::drawInstructionBar(QPainter& painter) const
{
    const QRectF view = bounds();
    const SelectionMode mode = m_controller ? m_controller->mode() : SelectionMode::areaOrWindow;
    const QString text = instructionText(mode);
    const QFont font = instructionFont();
    const QSizeF size = textSize(font, text);
    const QRectF bar(
        (view.width() - size.width() - 20) * 0.5, view.height() - 40, size.width() + 20, size.height() + 10);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    fillRoundedRect(painter, ViewCoordinates::toQt(bar, view.height()), 6, barColour);
    drawText(painter, font, text, QPointF(bar.x() + 10, bar.y() + 5), view.height());
}

QPointF OverlaySelectionView::globalPoint(const QMouseEvent& event) const
{
    // The window covers exactly this view's screen.
    return ViewCoordinates::qtToGlobal(event.position(), m_screen.frame);
}

void OverlaySelectionView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_controller)
        return;
    if (event->button() == Qt::RightButton) {
        m_controller->handleRightClick();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (EventModifierFlags::fromQt(event->modifiers()) & EventModifierFlags::option) {
        m_controller->handleRightClick();
        return;
    }
    m_controller->handleMouseDown(globalPoint(*event));
}

void OverlaySelectionView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (event->buttons() & Qt::LeftButton) {
        if (m_controller)
            m_controller->handleMouseDragged(globalPoint(*event));
        return;
    }
    if (m_controller)
        m_controller->handleMouseMoved(globalPoint(*event));
    update();
}

void OverlaySelectionView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (m_controller && event->button() == Qt::LeftButton)
        m_controller->handleMouseUp(globalPoint(*event));
}

void OverlaySelectionView::keyPressEvent(QKeyEvent* event)
{
    // Every key stops here; only Escape does anything.
    event->accept();
    if (m_controller && event->key() == Qt::Key_Escape)
        m_controller->handleRightClick();
}
