#pragma once

#include "Capture/WindowInfo.h"
#include "platform/OverlayFrame.h"
#include "platform/ScreenInfo.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

class ScreenProvider;
class SelectionOverlayController;

// The content of one overlay window: forwards the pointer and Escape to the controller
// in global points, and draws the dimmed screen with the dragged rectangle and its pixel
// size, or the highlighted window with its name, or the pointer's crosshair, and the
// instruction bar. Reads the controller's state and never changes it itself. It never
// paints through Qt: a screen-sized backing store would cost more fresh memory than the
// whole rest of the overlay, so its window shows the frames the window system builds.
class OverlaySelectionView : public QWidget {
    Q_OBJECT

public:
    // `pointer` tells where the pointer is for the crosshair.
    OverlaySelectionView(ScreenInfo screen, SelectionOverlayController* controller, const ScreenProvider& pointer,
        QWidget* parent = nullptr);

    const ScreenInfo& screen() const { return m_screen; }

    // What the overlay shows now.
    OverlayFrame frame() const;
    // Draws the overlay into a painter whose device covers this view's bounds (the screen
    // frame's size, Qt's top-left origin), over `backdrop` (the screen's picture) where
    // the window is opaque. Without one the device should start transparent: what stays
    // clear there shows the screen.
    void draw(QPainter& painter, const QImage* backdrop = nullptr) const;

    QPaintEngine* paintEngine() const override { return nullptr; }

    // The texts and their fonts, shared with the tests that measure them.
    static QFont badgeFont();
    static QFont instructionFont();
    static QString sizeLabelText(double pixelWidth, double pixelHeight);
    // Loads the fonts and glyphs and runs the painting the decorations use once, into a
    // small picture dropped at once, so the first selection after start does not wait
    // for them.
    static void prepareDrawing();

Q_SIGNALS:
    // What the view shows has changed; `exposed` when the window's content was lost.
    void changed();
    void exposed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRectF bounds() const;
    QPointF globalPoint(const QMouseEvent& event) const;
    // What the frame and its decorations show, in view coordinates (bottom-left origin, y up):
    // the dragged rectangle once it is at least a point either way; else, while windows may be
    // picked, the window under the pointer when its centre is on this screen.
    std::optional<QRectF> selectedArea() const;
    std::optional<WindowInfo> highlightedWindow() const;

    // Draws the decorations into `painter` when it is given, and adds the areas they
    // cover to `areas` when that is given; the crosshair follows `pointer` (global points).
    void decorate(QPainter* painter, QList<QRectF>* areas, QPointF pointer) const;

    // Each takes rectangles and points in view coordinates (bottom-left origin, y up).
    void drawBorder(QPainter* painter, QList<QRectF>* areas, const QRectF& rect) const;
    void drawBadge(QPainter* painter, QList<QRectF>* areas, const QString& text, QPointF at) const;
    void drawCrosshair(QPainter* painter, QList<QRectF>* areas, QPointF at) const;
    void drawInstructionBar(QPainter* painter, QList<QRectF>* areas) const;

    ScreenInfo m_screen;
    QPointer<SelectionOverlayController> m_controller;
    const ScreenProvider& m_pointer;
};
