#pragma once

#include "support/LogCapture.h"
#include "support/WaitFor.h"

#include "Editor/AnnotationCanvasView.h"
#include "Editor/EditorFixture.h"
#include "base/SystemLog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <memory>

// A canvas on its own in an 800 × 600 window over a 300 × 200 image, which fits at 200 %: the
// image's corner sits at view point (100, 100), and image points map to view points exactly.
// Pointer and key events are sent as the window system would, in view points or image pixels.
class CanvasFixture : public EditorFixture {
protected:
    CanvasFixture()
    {
        image.fill(QColor(200, 200, 200));
        model = makeModel(image);
        canvas = std::make_unique<AnnotationCanvasView>(*model);
        canvas->resize(800, 600);
        canvas->show();
        canvas->activateWindow();
        QApplication::setActiveWindow(canvas.get());
        canvas->setFocus();
    }

    QPointF view(const QPointF& image) const { return canvas->canvasGeometry().viewPoint(image); }
    QPointF widget(const QPointF& viewPoint) const { return canvas->widgetToView().map(viewPoint); }

    void mouse(QEvent::Type type, const QPointF& viewPoint, Qt::MouseButtons buttons,
        Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF local = widget(viewPoint);
        QMouseEvent event(type, local, canvas->mapToGlobal(local),
            type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, modifiers);
        QApplication::sendEvent(canvas.get(), &event);
    }

    void press(const QPointF& image, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonPress, view(image), Qt::LeftButton, modifiers);
    }
    void drag(const QPointF& image, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::MouseMove, view(image), Qt::LeftButton, modifiers);
    }
    void release(const QPointF& image) { mouse(QEvent::MouseButtonRelease, view(image), Qt::NoButton); }
    void hover(const QPointF& viewPoint) { mouse(QEvent::MouseMove, viewPoint, Qt::NoButton); }
    void doubleClick(const QPointF& image)
    {
        press(image);
        release(image);
        mouse(QEvent::MouseButtonDblClick, view(image), Qt::LeftButton);
        release(image);
    }
    // A press, one drag event per point, and a release at the last one.
    void stroke(const QList<QPointF>& points, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        press(points.first(), modifiers);
        for (qsizetype i = 1; i < points.size(); ++i)
            drag(points[i], modifiers);
        release(points.last());
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(canvas.get(), &event);
    }

    Annotation addRectangle(const QRectF& rect)
    {
        Annotation a(AnnotationKind::rectangle);
        a.rect = rect;
        model->add(a);
        return a;
    }

    QImage image { 300, 200, QImage::Format_RGB32 };
    std::unique_ptr<EditorViewModel> model;
    std::unique_ptr<AnnotationCanvasView> canvas;
};
