#pragma once

#include <QColor>
#include <QList>
#include <QRectF>

#include <functional>
#include <optional>

class QImage;
class QPainter;

// One picture of a selection overlay, described so that the window system can build most
// of it itself: the screen beneath dimmed by `dim`, except inside `clear` (the screen as
// it is) and `lighter` (dimmed by `lighterDim` only), with small decorations (borders,
// badges, lines, the instruction bar) drawn over it by `drawDecorations`. Rectangles are
// in the overlay window's coordinates (Qt's top-left origin, logical pixels); the
// decorations never draw outside `decorationAreas`.
struct OverlayFrame {
    QColor dim;
    std::optional<QRectF> clear;
    std::optional<QRectF> lighter;
    QColor lighterDim;
    QList<QRectF> decorationAreas;
    std::function<void(QPainter&)> drawDecorations;

    // The whole frame into `painter`, whose device covers the window. Over `backdrop` (the
    // screen's picture, drawn to the window's size) where the window is opaque; without
    // one the device should start transparent, and what stays clear shows the screen.
    void paint(QPainter& painter, const QSizeF& windowSize, const QImage* backdrop = nullptr) const;
};
