/*
 * Test double for EditorCanvas that counts fit and redraw requests and records each zoom with its
 * optional anchor. It reports a bounds size of 800 × 600 unless a test assigns bounds.
 */
#pragma once

#include "Editor/EditorCanvas.h"

#include <QObject>

#include <vector>

// Records what the view model asks of its canvas.
class FakeEditorCanvas : public QObject, public EditorCanvas {
public:
    QSizeF bounds { 800, 600 };
    int fits = 0;
    int redraws = 0;
    std::vector<std::pair<double, std::optional<QPointF>>> zooms;

    QObject* canvasObject() override { return this; }
    QSizeF boundsSize() const override { return bounds; }
    void applyFit() override { ++fits; }
    void setZoom(double zoom, std::optional<QPointF> around) override { zooms.emplace_back(zoom, around); }
    void setNeedsDisplay() override { ++redraws; }
};
