#pragma once

#include "platform/ScreenInfo.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class ScreenProvider;
class SelectionOverlayController;

// The content of one overlay window: forwards the pointer and Escape to the controller
// in global points, and draws the dimmed screen with the dragged rectangle and its pixel
// size, or the highlighted window with its name, or the pointer's crosshair, and the
// instruction bar. Reads the controller's state and never changes it itself.
class OverlaySelectionView : public QWidget {
    Q_OBJECT

public:
    // `pointer` tells where the pointer is for the crosshair.
    OverlaySelectionView(ScreenInfo screen, SelectionOverlayController* controller, const ScreenProvider& pointer,
        QWidget* parent = nullptr);

    const ScreenInfo& screen() const { return m_screen; }

    // The screen's picture, painted beneath the dim where windows cannot be translucent.
    void setBackdrop(QImage backdrop);
    const QImage& backdrop() const { return m_backdrop; }

    // Draws the overlay into a painter whose device covers this view's bounds (the screen
    // frame's size, Qt's top-left origin). Without a backdrop the device should start
    // transparent: what stays clear there shows the screen.
    void draw(QPainter& painter) const;

    // The texts and their fonts, shared with the tests that measure them.
    static QFont badgeFont();
    static QFont instructionFont();
    static QString sizeLabelText(double pixelWidth, double pixelHeight);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRectF bounds() const;
    QPointF globalPoint(const QMouseEvent& event) const;

    // Each takes rectangles and points in view coordinates (bottom-left origin, y up).
    void clearToScreen(QPainter& painter, const QRectF& rect) const;
    void keepPartOfDim(QPainter& painter, const QRectF& rect) const;
    void drawBorder(QPainter& painter, const QRectF& rect) const;
    void drawBadge(QPainter& painter, const QString& text, QPointF at) const;
    void drawSizeLabel(QPainter& painter, const QRectF& rect, double pixelWidth, double pixelHeight) const;
    void drawCrosshair(QPainter& painter, QPointF at) const;
    void drawInstructionBar(QPainter& painter) const;

    ScreenInfo m_screen;
    QPointer<SelectionOverlayController> m_controller;
    const ScreenProvider& m_pointer;
    QImage m_backdrop;
};
