#pragma once

#include "Editor/Annotation.h"
#include "Editor/CanvasGeometry.h"
#include "Editor/CanvasGesture.h"
#include "Editor/CanvasPainter.h"
#include "Editor/EditorCanvas.h"
#include "Editor/InlineTextField.h"

#include <QPointer>
#include <QTimer>
#include <QTransform>
#include <QUuid>
#include <QWidget>

#include <optional>

class EditorViewModel;
class QMouseEvent;
class QScrollBar;

// The editor's drawing surface: shows the base image of one editor at its zoom and pan with the
// annotations, the shape being drawn, the crop being dragged and the selection with its handles,
// and turns pointer and key input into edits of the view model. The gestures themselves are
// CanvasGesture's: the canvas hands it each press, drag and release and does what it answers; the
// inline text field, the cursor, zoom and the keys' routing stay here.
//
// It works in view points with the origin at its bottom-left corner and y pointing up, like the
// image, so the mapping to image pixels has no mirror. Qt's widget space (y down) is converted in
// one place, widgetToView(), for events, painting and the inline text field alike.
//
// The slots performSave, performUndo, performRedo, copy and deleteSelection answer the main menu's
// editor commands, which reach the widget with the keyboard focus and then its parents.
class AnnotationCanvasView : public QWidget, public EditorCanvas {
    Q_OBJECT
public:
    // The model is not owned; it outlives the canvas (the window controller owns both).
    explicit AnnotationCanvasView(EditorViewModel& viewModel, QWidget* parent = nullptr);
    ~AnnotationCanvasView() override;

    // EditorCanvas
    QObject* canvasObject() override { return this; }
    QSizeF boundsSize() const override { return QSizeF(size()); }
    void applyFit() override;
    void setZoom(double zoom, std::optional<QPointF> around) override;
    void setNeedsDisplay() override { update(); }
    void finishTextEditing() override { commitTextEditing(); }

    // The mapping between view points and image pixels as it stands now.
    CanvasGeometry canvasGeometry() const;
    // Converts between Qt's widget space (y down) and view points (y up); its own inverse.
    QTransform widgetToView() const;

    // What the canvas holds between events, for the window and for tests.
    const std::optional<Annotation>& draftAnnotation() const { return m_gesture.draftAnnotation(); }
    const std::optional<QRectF>& cropDraftRect() const { return m_gesture.cropDraftRect(); }
    InlineTextField* editingField() const { return m_editingField; }
    // Scroll bars the canvas keeps in step with its zoom and pan, shown while the image reaches
    // past the view that way; the caller places them beside the canvas.
    void setScrollBars(QScrollBar* horizontal, QScrollBar* vertical);
    std::optional<QUuid> editingAnnotationID() const { return m_editingAnnotationID; }
    void beginTextEditing(const QUuid& id);
    void commitTextEditing();

public Q_SLOTS:
    void performSave();
    void performUndo();
    void performRedo();
    void copy();
    void deleteSelection();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QPointF viewPoint(const QPointF& widgetPosition) const;
    CanvasGesture::Pointer pointer(const QMouseEvent& event) const;
    void beginPress();
    // Carries out what the gesture asks of the canvas after an event.
    void respond(const CanvasGesture::Response& response);
    void updateCursor(const QPointF& view);

    void annotationsDidChange();
    // The scroll bars follow the zoom, pan and size; moving one pans the view.
    void updateScrollBars();
    void scrollBarMoved();

    EditorViewModel& m_viewModel;
    CanvasGesture m_gesture;
    QPointer<InlineTextField> m_editingField;
    std::optional<QUuid> m_editingAnnotationID;
    CanvasPainter m_painter;
    // Counts the changes of the annotations that the layers cannot have seen.
    quint64 m_annotationsGeneration = 0;
    // A zoom step is painted at once with the annotations of the previous zoom scaled; this
    // zero-timer paints them afresh on the next idle turn of the event loop.
    QTimer m_sharpenTimer;
    bool m_paintSharp = false;
    QPointer<QScrollBar> m_horizontalBar;
    QPointer<QScrollBar> m_verticalBar;
    bool m_placingScrollBars = false;
};
