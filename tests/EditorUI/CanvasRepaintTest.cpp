#include "EditorUIFixture.h"

#include <QPainter>

#include <cmath>

namespace {

// Annotations of the kinds drawn by strokes, text and fills, spread over the image and past its
// edges, so that moving the view uncovers some and cuts through others.
QList<Annotation> scene()
{
    QList<Annotation> list;
    const AnnotationKind kinds[] = { AnnotationKind::rectangle, AnnotationKind::line, AnnotationKind::arrow,
        AnnotationKind::pen, AnnotationKind::text, AnnotationKind::step };
    for (int i = 0; i < 24; ++i) {
        Annotation a(kinds[i % std::size(kinds)]);
        const QPointF p(-20 + (i * 53) % 330, -15 + (i * 37) % 230);
        a.color = QColor::fromHsv((i * 47) % 360, 220, 230);
        a.lineWidth = 2 + i % 5;
        a.rect = QRectF(p, QSizeF(40 + i % 7 * 9, 30 + i % 5 * 7));
        a.startPoint = p;
        a.endPoint = p + QPointF(60 - i % 4 * 30, 45 - i % 3 * 30);
        for (int k = 0; k < 12; ++k)
            a.points.append(p + QPointF(k * 5, 12 * std::sin(k / 2.0)));
        a.text = QStringLiteral("Note %1").arg(i);
        a.fontSize = 14;
        a.stepNumber = i;
        list.append(a);
    }
    return list;
}

class CanvasRepaintTest : public CanvasFixture {
protected:
    CanvasRepaintTest()
    {
        for (const Annotation& a : scene())
            model->add(a);
        model->setSelectedAnnotationID(std::nullopt);
    }

    // What a canvas that has never painted shows for the same image, annotations and view.
    QImage freshPaint()
    {
        auto other = makeModel(image);
        for (const Annotation& a : model->annotations())
            other->add(a);
        other->setSelectedAnnotationID(std::nullopt);
        AnnotationCanvasView fresh(*other);
        fresh.resize(canvas->size());
        fresh.show();
        other->setZoom(model->zoom());
        other->setPanOffset(model->panOffset());
        return fresh.grab().toImage();
    }
    QImage shown() { return canvas->grab().toImage(); }
};

} // namespace

TEST_F(CanvasRepaintTest, PanningShowsWhatAFreshPaintShows)
{
    // Whole points, fractions and a jump past the canvas's width, then small steps that bring
    // annotations in across the canvas's left and bottom edges a few pixels at a time.
    QList<QSizeF> pans = { { 37, -23 }, { 36, -23 }, { -140, 95 }, { -139.5, 95.25 }, { 1200, 0 }, { 0, 0 } };
    for (int step = 0; step < 30; ++step)
        pans.append(QSizeF(-400 + 9 * step, -300 + 7 * step));
    shown();
    for (const QSizeF& pan : pans) {
        SCOPED_TRACE(QStringLiteral("%1, %2").arg(pan.width()).arg(pan.height()).toStdString());
        model->setPanOffset(pan);
        // A pan by a fraction shows a stand-in first; the idle turn brings the exact picture.
        const QImage expected = freshPaint();
        EXPECT_TRUE(waitFor([&] { return shown() == expected; }, 2000));
    }
}

TEST_F(CanvasRepaintTest, ZoomStepShowsTheOldAnnotationsScaledThenRedrawsThemOnTheNextIdleTurn)
{
    shown();
    canvas->setZoom(model->zoom() * 1.25, QPointF(300, 250));
    const QImage expected = freshPaint();
    // Straight after the step the annotations are the old ones scaled: close, not exact.
    const QImage standIn = shown();
    EXPECT_NE(standIn, expected);
    EXPECT_TRUE(waitFor([&] { return shown() == expected; }, 2000));
}

TEST_F(CanvasRepaintTest, FirstPaintDrawsTheImageItselfAndTheKeptPictureShowsTheSame)
{
    // Fine detail over a large image shown at under half its size, with the annotations over it.
    QImage large(1600, 1000, QImage::Format_RGB32);
    for (int y = 0; y < large.height(); ++y)
        for (int x = 0; x < large.width(); ++x)
            large.setPixel(x, y, ((x / 2 + y / 3) % 2) ? qRgb(240, 200, 40) : qRgb(30, 60, 170));
    auto big = makeModel(large);
    for (const Annotation& a : model->annotations())
        big->add(a);
    AnnotationCanvasView view(*big);
    view.resize(500, 350);
    view.show();
    ASSERT_LT(big->zoom(), 0.5);
    // The first paint draws straight to the screen; later ones copy the picture the idle turn made.
    const QImage first = view.grab().toImage();
    QImage later;
    EXPECT_TRUE(waitFor(
        [&] {
            QCoreApplication::processEvents();
            later = view.grab().toImage();
            return later == first;
        },
        2000));
    // And after a pan by whole points it shows what a fresh paint shows there.
    big->setPanOffset(QSizeF(-31, 17));
    const QImage moved = view.grab().toImage();
    AnnotationCanvasView fresh(*big);
    fresh.resize(view.size());
    fresh.show();
    big->setZoom(big->zoom());
    const QImage expected = fresh.grab().toImage();
    EXPECT_EQ(expected, moved);
}
