/*
 * One screen's overlay for picking an area or a window. It forwards mouse and key input, converted
 * to global points, to SelectionOverlayController. Each redraw is described as an OverlayFrame
 * holding the dim colour, a cleared selection or a lightened hovered window, and the decorations.
 * decorate runs twice: first with only an area list, to report where it will paint, then through
 * the frame's callback with a painter and the same pointer, so areas and drawing share one code
 * path. Layout is worked out in view coordinates whose y rises from the bottom edge, and turned
 * into Qt coordinates just before use. The widget never paints itself; it emits exposed and
 * changed for its owner to draw.
 */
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

#include <algorithm>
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

// A mode with no entry gives an empty string.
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
    // Flips from the view's bottom-up y. In a 1080-high view, text 16 high at y = 100 gets its Qt
    // top at 964 and its baseline at 964 plus the ascent.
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
    // The widget is sized to its screen's frame. Mouse tracking lets button-free moves reach
    // mouseMoveEvent for the crosshair and hover, and strong focus lets Escape arrive.
    resize(m_screen.frame.size().toSize());
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_PaintOnScreen);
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
    // Truncates toward zero: 601.4 by 300.9 reads "601 × 300 px".
    return QString::number(qint64(std::trunc(pixelWidth))) + QStringLiteral(" \u00d7 ")
        + QString::number(qint64(std::trunc(pixelHeight))) + QStringLiteral(" px");
}

void OverlaySelectionView::prepareDrawing()
{
    // Draws each instruction, the badge characters, both fills, both border strokes and a
    // crosshair once onto a throwaway image, using the overlay's fonts, colours and pens. The
    // image and the measured sizes are then dropped.
    QImage image(800, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double height = image.height();
    for (const Instruction& entry : instructions) {
        const QString text = QString::fromUtf8(entry.text);
        textSize(instructionFont(), text);
        drawText(painter, instructionFont(), text, QPointF(0, 24), height);
    }
    // The size badge's digits and signs, and the letters of window names.
    const QString label = sizeLabelText(1234567890, 0)
        + QStringLiteral(" abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ \u2014 .,:-()");
    textSize(badgeFont(), label);
    drawText(painter, badgeFont(), label, QPointF(0, 4), height);
    fillRoundedRect(painter, QRectF(2, 2, 40, 20), 5, badgeColour);
    fillRoundedRect(painter, QRectF(50, 2, 40, 20), 6, barColour);
    strokeRect(painter, QRectF(4.5, 4.5, 30, 30), borderOuterColour, 2);
    strokeRect(painter, QRectF(6, 6, 26, 26), borderInnerColour, 0.5);
    QPainterPath path;
    path.moveTo(0, 10.5);
    path.lineTo(image.width(), 10.5);
    path.moveTo(10.5, 0);
    path.lineTo(10.5, height);
    QPen pen(crosshairColour, 1);
    pen.setCapStyle(Qt::FlatCap);
    painter.strokePath(path, pen);
}

QRectF OverlaySelectionView::bounds() const
{
    return QRectF(QPointF(0, 0), m_screen.frame.size());
}

// Painting is left to the owner, which is told through exposed and draws with frame() or draw().
void OverlaySelectionView::paintEvent(QPaintEvent*)
{
    Q_EMIT exposed();
}

OverlayFrame OverlaySelectionView::frame() const
{
    OverlayFrame frame;
    frame.dim = dimColour;
    const double height = bounds().height();
    const QPointF origin(m_screen.frame.x(), m_screen.frame.y());
    // A selected area wins over a hovered window, the same order decorate uses, so the hole and
    // its border describe the same rectangle.
    if (const std::optional<QRectF> area = selectedArea()) {
        frame.clear = ViewCoordinates::toQt(*area, height);
    } else if (const std::optional<WindowInfo> hover = highlightedWindow()) {
        // What stays of the dim over a hovered window: destination-out with the dim's
        // own colour keeps 0.75 of it, alpha 0.1875.
        frame.lighter = ViewCoordinates::toQt(hover->frame.translated(-origin), height);
        frame.lighterDim = QColor::fromRgbF(0, 0, 0, dimColour.alphaF() * (1 - dimColour.alphaF()));
    }
    // Read once, and only for the crosshair, which a selected area or window hides: asking
    // where the pointer is waits for the X server, and the decorations must be drawn where
    // their areas were reckoned.
    const QPointF pointer = frame.clear || frame.lighter ? QPointF() : m_pointer.pointerLocation();
    // This pass has no painter, so it only fills decorationAreas.
    decorate(nullptr, &frame.decorationAreas, pointer);
    // The controller may be gone by the time a window system draws: the view goes with it.
    QPointer<const OverlaySelectionView> self(this);
    frame.drawDecorations = [self, pointer](QPainter& painter) {
        if (self)
            self->decorate(&painter, nullptr, pointer);
    };
    return frame;
}

std::optional<QRectF> OverlaySelectionView::selectedArea() const
{
    // The drag rectangle is global; subtracting the screen origin makes it local. A rectangle
    // under one point in either side counts as no selection, and the negated test also rejects NaN
    // sizes.
    const std::optional<QRectF> drag = m_controller ? m_controller->currentGlobalRect() : std::nullopt;
    if (!drag)
        return std::nullopt;
    const QRectF local = drag->translated(-QPointF(m_screen.frame.x(), m_screen.frame.y()));
    if (!(local.width() >= 1 && local.height() >= 1))
        return std::nullopt;
    return local;
}

std::optional<WindowInfo> OverlaySelectionView::highlightedWindow() const
{
    const SelectionOverlayController* controller = m_controller.data();
    // No window is highlighted during a drag or in area-only mode. A hovered window is shown only
    // on the screen that holds its centre under the contains rule.
    if (!controller || controller->currentGlobalRect() || controller->mode() == SelectionMode::area)
        return std::nullopt;
    std::optional<WindowInfo> hover = controller->hoverWindow();
    if (!hover || !DisplayCoordinator::contains(m_screen.frame, hover->frame.center()))
        return std::nullopt;
    return hover;
}

void OverlaySelectionView::draw(QPainter& painter, const QImage* backdrop) const
{
    frame().paint(painter, bounds().size(), backdrop);
}

void OverlaySelectionView::decorate(QPainter* painter, QList<QRectF>* areas, QPointF pointer) const
{
    // Either argument may be null: without a painter only areas are collected, and without an area
    // list only drawing happens. save and restore hand the painter back in its caller's state.
    if (painter) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // The badge shows device pixels: a 300.7-point-wide area at scale 2 reads 601.
    const double scale = m_screen.backingScaleFactor;
    const QPointF origin(m_screen.frame.x(), m_screen.frame.y());
    bool hole = false;
    if (const std::optional<QRectF> area = selectedArea()) {
        drawBorder(painter, areas, *area);
        drawBadge(painter, areas, sizeLabelText(area->width() * scale, area->height() * scale),
            QPointF(area->left(), area->y() + area->height() + 8));
        hole = true;
    } else if (const std::optional<WindowInfo> hover = highlightedWindow()) {
        const QRectF local = hover->frame.translated(-origin);
        drawBorder(painter, areas, local);
        drawBadge(painter, areas, hover->summary(), QPointF(local.left(), local.y() + local.height() + 8));
        hole = true;
    }
    // The crosshair appears only with no hole and with the pointer on this screen. The pointer
    // arrives global and is made local by subtracting the origin.
    if (!hole) {
        if (DisplayCoordinator::contains(m_screen.frame, pointer))
            drawCrosshair(painter, areas, pointer - origin);
    }
    drawInstructionBar(painter, areas);
    if (painter)
        painter->restore();
}

void OverlaySelectionView::drawBorder(QPainter* painter, QList<QRectF>* areas, const QRectF& rect) const
{
    const double height = bounds().height();
    if (areas) {
        // A ring around the rectangle's edge, wide enough for both strokes and their
        // smoothing.
        const QRectF outer = ViewCoordinates::toQt(rect, height).adjusted(-2, -2, 2, 2);
        // The ring is never wider than half the smaller side, so opposite strips meet at most in
        // the middle. A 4 × 4 selection gives an 8 × 8 outer box and 4-wide strips.
        const double ring = std::min(6.0, std::min(outer.width(), outer.height()) / 2);
        areas->append(QRectF(outer.left(), outer.top(), outer.width(), ring));
        areas->append(QRectF(outer.left(), outer.bottom() - ring, outer.width(), ring));
        areas->append(QRectF(outer.left(), outer.top(), ring, outer.height()));
        areas->append(QRectF(outer.right() - ring, outer.top(), ring, outer.height()));
    }
    if (painter) {
        // The 2-wide white stroke is centred half a point inside the selection, spanning −0.5 to
        // 1.5. The 0.5-wide dark stroke at 2 inside spans 1.75 to 2.25, just within the white
        // line's inner edge.
        strokeRect(*painter, ViewCoordinates::toQt(rect.adjusted(0.5, 0.5, -0.5, -0.5), height), borderOuterColour, 2);
        strokeRect(*painter, ViewCoordinates::toQt(rect.adjusted(2, 2, -2, -2), height), borderInnerColour, 0.5);
    }
}

void OverlaySelectionView::drawBadge(QPainter* painter, QList<QRectF>* areas, const QString& text, QPointF at) const
{
    const QRectF view = bounds();
    const QFont font = badgeFont();
    const QSizeF size = textSize(font, text);
    const double x = at.x();
    double y = at.y();
    // No room above: the badge moves inside, its top edge on the selection's top edge.
    if (at.y() + size.height() + 12 > view.height())
        y = at.y() - size.height() - 16;
    // Take a 1080-high view and 16-high text, with the selection's top at 1070, so at.y is 1078.
    // Since 1078 + 16 + 12 exceeds 1080, y becomes 1046 and the 24-high box ends at 1070. The text
    // is inset 7 across and 4 up.
    const QRectF badge = ViewCoordinates::toQt(QRectF(x, y, size.width() + 14, size.height() + 8), view.height());
    if (areas)
        areas->append(badge.adjusted(-1, -1, 1, 1));
    if (painter) {
        fillRoundedRect(*painter, badge, 5, badgeColour);
        drawText(*painter, font, text, QPointF(x + 7, y + 4), view.height());
    }
}

void OverlaySelectionView::drawCrosshair(QPainter* painter, QList<QRectF>* areas, QPointF at) const
{
    const QRectF view = bounds();
    const QPointF p = ViewCoordinates::toQt(at, view.height());
    if (areas) {
        // Strips 3 wide, running the full width and height and centred on the pointer, cover both
        // one-wide lines.
        areas->append(QRectF(0, p.y() - 1.5, view.width(), 3));
        areas->append(QRectF(p.x() - 1.5, 0, 3, view.height()));
    }
    if (!painter)
        return;
    QPainterPath path;
    path.moveTo(0, p.y());
    path.lineTo(view.width(), p.y());
    path.moveTo(p.x(), 0);
    path.lineTo(p.x(), view.height());
    QPen pen(crosshairColour, 1);
    pen.setCapStyle(Qt::FlatCap);
    painter->strokePath(path, pen);
}

void OverlaySelectionView::drawInstructionBar(QPainter* painter, QList<QRectF>* areas) const
{
    const QRectF view = bounds();
    // With the controller gone, the combined area-or-window instruction is shown.
    const SelectionMode mode = m_controller ? m_controller->mode() : SelectionMode::areaOrWindow;
    const QString text = instructionText(mode);
    const QFont font = instructionFont();
    const QSizeF size = textSize(font, text);
    // The bar is centred across the width with 10 points of padding on each side. In bottom-up
    // terms y = height − 40 puts its Qt top at 30 minus the text height, which is 14 for 16-high
    // text.
    const QRectF bar(
        (view.width() - size.width() - 20) * 0.5, view.height() - 40, size.width() + 20, size.height() + 10);
    const QRectF qtBar = ViewCoordinates::toQt(bar, view.height());
    if (areas)
        areas->append(qtBar.adjusted(-1, -1, 1, 1));
    if (painter) {
        fillRoundedRect(*painter, qtBar, 6, barColour);
        drawText(*painter, font, text, QPointF(bar.x() + 10, bar.y() + 5), view.height());
    }
}

QPointF OverlaySelectionView::globalPoint(const QMouseEvent& event) const
{
    // From the event's global position, not its local one: while a press holds the pointer,
    // positions over another screen come in this window's scale rather than that screen's.
    // Qt's global space and global points differ only by a shift and a flip, and this view
    // covers exactly its screen, so its corner ties the two together.
    const QPointF local = event.globalPosition() - QPointF(mapToGlobal(QPoint(0, 0)));
    return ViewCoordinates::qtToGlobal(local, m_screen.frame);
}

void OverlaySelectionView::mousePressEvent(QMouseEvent* event)
{
    // Every press is accepted, so none passes on to the parent, even after the controller is gone.
    event->accept();
    if (!m_controller)
        return;
    if (event->button() == Qt::RightButton) {
        m_controller->handleRightClick();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // A left press with the option modifier counts as a cancel, the same as a right-click.
    if (EventModifierFlags::fromQt(event->modifiers()) & EventModifierFlags::option) {
        m_controller->handleRightClick();
        return;
    }
    m_controller->handleMouseDown(globalPoint(*event));
}

void OverlaySelectionView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    // During a left-button drag only the controller hears of the move; changed is not emitted
    // here.
    if (event->buttons() & Qt::LeftButton) {
        if (m_controller)
            m_controller->handleMouseDragged(globalPoint(*event));
        return;
    }
    if (m_controller)
        m_controller->handleMouseMoved(globalPoint(*event));
    // The crosshair follows the pointer; a highlighted window hides it, and moving within
    // that window changes nothing.
    if (!highlightedWindow())
        Q_EMIT changed();
}

void OverlaySelectionView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Only the left button ends a selection; other releases are accepted and dropped.
    if (m_controller && event->button() == Qt::LeftButton)
        m_controller->handleMouseUp(globalPoint(*event));
}

void OverlaySelectionView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // The pointer has gone to another screen's overlay, whose moves redraw only that one:
    // the crosshair left behind here goes now.
    if (!selectedArea() && !highlightedWindow())
        Q_EMIT changed();
}

void OverlaySelectionView::keyPressEvent(QKeyEvent* event)
{
    // Every key stops here; only Escape does anything.
    event->accept();
    if (m_controller && event->key() == Qt::Key_Escape)
        m_controller->handleRightClick();
}
