#pragma once

#include <QPointF>
#include <QSizeF>

#include <optional>

class QObject;

// What the editor's view model and toolbar ask of the drawing surface that shows the image. The
// view model holds its canvas weakly: it tracks canvasObject() and forgets the canvas when that
// object is destroyed.
class EditorCanvas {
public:
    virtual ~EditorCanvas() = default;

    // The QObject whose lifetime is the canvas's (usually the widget implementing this).
    virtual QObject* canvasObject() = 0;
    // The size of the canvas's bounds in view points.
    virtual QSizeF boundsSize() const = 0;
    // Fits the visible area (the crop, or the whole image) into the view and resets the pan.
    virtual void applyFit() = 0;
    // Zooms to `zoom` keeping the image pixel under `around` (the view's centre when absent) in place.
    virtual void setZoom(double zoom, std::optional<QPointF> around) = 0;
    // Marks the canvas for redrawing; the drawing happens later in the event loop.
    virtual void setNeedsDisplay() = 0;
    // Closes a text field still open for typing and keeps its text as an undoable step, so that
    // undo and redo never pull the annotation from under what the user is typing.
    virtual void finishTextEditing() { }
};
