#include "EditorUIFixture.h"

#include "Editor/CanvasGeometry.h"
#include "Editor/EditorContentView.h"

#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr double tolerance = 1e-9;

void expectNear(const QPointF& actual, const QPointF& expected, double within = tolerance)
{
    EXPECT_NEAR(actual.x(), expected.x(), within);
    EXPECT_NEAR(actual.y(), expected.y(), within);
}

class CanvasGeometryTest : public CanvasFixture {
protected:
    // A fresh model and canvas over an image of the given size, in a canvas of the given size.
    void open(QSize imageSize, QSize canvasSize)
    {
        QImage plain(imageSize, QImage::Format_RGB32);
        plain.fill(QColor(200, 200, 200));
        open(plain, canvasSize);
    }
    void open(const QImage& picture, QSize canvasSize)
    {
        canvas.reset();
        image = picture;
        model = makeModel(image);
        canvas = std::make_unique<AnnotationCanvasView>(*model);
        canvas->resize(canvasSize);
        canvas->show();
    }

    void wheel(
        const QPointF& viewPoint, QPoint angleDelta, Qt::KeyboardModifiers modifiers, QPoint pixelDelta = QPoint())
    {
        const QPointF local = widget(viewPoint);
        QWheelEvent event(local, canvas->mapToGlobal(local), pixelDelta, angleDelta, Qt::NoButton, modifiers,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas.get(), &event);
    }

    // What the canvas shows at a view point.
    QColor shownAt(const QPointF& viewPoint)
    {
        const QImage shot = canvas->grab().toImage();
        const QPointF local = widget(viewPoint);
        return shot.pixelColor(int(std::floor(local.x())), int(std::floor(local.y())));
    }
};

} // namespace

TEST_F(CanvasGeometryTest, FitsTheImageWithAMarginCentredAndAtMostTwiceItsSize)
{
    struct Case {
        QSize image;
        double zoom;
    };
    // 1000 × 500 in 800 × 600: min(752 / 1000, 552 / 500); 100 × 100 would fit at 5.52, capped at 2;
    // a huge image stops at 5 %.
    for (const Case& c : { Case { { 1000, 500 }, 0.752 }, Case { { 100, 100 }, 2 }, Case { { 16000, 1000 }, 0.05 } }) {
        SCOPED_TRACE(c.image.width());
        open(c.image, QSize(800, 600));
        EXPECT_NEAR(model->zoom(), c.zoom, tolerance);
        EXPECT_EQ(model->panOffset(), QSizeF(0, 0));
        EXPECT_FALSE(model->needsInitialFit());
        // Centred: the image's middle is the view's middle.
        expectNear(view(QPointF(c.image.width() / 2.0, c.image.height() / 2.0)), QPointF(400, 300), 1e-6);
    }
}

TEST_F(CanvasGeometryTest, ViewOfTenPointsOrLessNeverFitsTheFirstLargerOneDoes)
{
    open(QSize(1000, 500), QSize(10, 10));
    EXPECT_TRUE(model->needsInitialFit());
    EXPECT_EQ(model->zoom(), 1);
    canvas->resize(11, 300);
    EXPECT_FALSE(model->needsInitialFit());
    EXPECT_NEAR(model->zoom(), CanvasGeometry::minimumFitZoom, tolerance);
}

TEST_F(CanvasGeometryTest, SetZoomClampsAndKeepsThePixelUnderTheAnchor)
{
    struct Case {
        double requested;
        double zoom;
        std::optional<QPointF> anchor;
    };
    for (const Case& c : { Case { 20, 8, std::nullopt }, Case { 0.01, 0.1, std::nullopt },
             Case { 3, 3, QPointF(150, 420) }, Case { 0.5, 0.5, QPointF(10, 590) } }) {
        SCOPED_TRACE(c.requested);
        model->setPanOffset(QSizeF(13, -7));
        const QPointF anchor = c.anchor.value_or(QPointF(400, 300));
        const QPointF pixel = canvas->canvasGeometry().imagePoint(anchor);
        canvas->setZoom(c.requested, c.anchor);
        EXPECT_DOUBLE_EQ(model->zoom(), c.zoom);
        expectNear(view(pixel), anchor, 1e-9);
        EXPECT_FALSE(model->needsInitialFit());
    }
}

TEST_F(CanvasGeometryTest, CommandOrOptionScrollZoomsAroundThePointerAndPlainScrollPans)
{
    const QPointF pointer(250, 180);
    const QPointF pixel = canvas->canvasGeometry().imagePoint(pointer);
    wheel(pointer, QPoint(0, 120), Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(model->zoom(), 2 * 1.1);
    expectNear(view(pixel), pointer, 1e-9);
    // A delta of exactly 0 zooms out; the size of the delta does not matter.
    wheel(pointer, QPoint(0, 0), Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(model->zoom(), 2);
    wheel(pointer, QPoint(0, -960), Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(model->zoom(), 2 / 1.1);
    // Qt on X11 delivers an Alt-held wheel sideways.
    wheel(pointer, QPoint(120, 0), Qt::AltModifier);
    EXPECT_NEAR(model->zoom(), 2, 1e-12);

    const QSizeF pan = model->panOffset();
    wheel(pointer, QPoint(), Qt::NoModifier, QPoint(5, -12));
    EXPECT_EQ(model->panOffset(), QSizeF(pan.width() - 5, pan.height() + 12));
    EXPECT_NEAR(model->zoom(), 2, 1e-12);
}

TEST_F(CanvasGeometryTest, AWheelNotchScrollsLinesAndTheScrollBarsFollowATallImage)
{
    // A scrolling capture at full size, 600 × 12,000, in an editor's content.
    QImage tall(600, 12000, QImage::Format_RGB32);
    tall.fill(Qt::white);
    const auto tallModel = makeModel(tall);
    EditorContentView content(*tallModel, clipboard);
    content.resize(900, 700);
    content.show();
    AnnotationCanvasView* view = content.canvas();
    const auto scrollBar = [&](Qt::Orientation orientation) {
        for (QScrollBar* bar : content.findChildren<QScrollBar*>())
            if (bar->orientation() == orientation)
                return bar;
        return static_cast<QScrollBar*>(nullptr);
    };
    QScrollBar* vertical = scrollBar(Qt::Vertical);
    QScrollBar* horizontal = scrollBar(Qt::Horizontal);
    ASSERT_TRUE(vertical && horizontal);
    view->setZoom(1, std::nullopt);
    ASSERT_TRUE(vertical->isVisible()) << "the image is taller than the view";
    EXPECT_FALSE(horizontal->isVisible()) << "and fits its width";
    EXPECT_EQ(vertical->minimum(), 0);
    EXPECT_EQ(vertical->maximum(), 12000 - view->height());
    EXPECT_EQ(vertical->pageStep(), view->height());

    const auto wheelDown = [&](int notches) {
        const QPointF at(view->width() / 2.0, view->height() / 2.0);
        QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
    };
    const auto shownAtMiddle = [&] { return view->canvasGeometry().imagePoint(QPointF(100, view->height() / 2.0)); };

    // A notch moves the view by the desktop's lines of 20 points, and the bar with it.
    const int line = QApplication::wheelScrollLines() * 20;
    const QPointF before = shownAtMiddle();
    const int value = vertical->value();
    wheelDown(1);
    EXPECT_NEAR(shownAtMiddle().y(), before.y() - line, 1e-9);
    EXPECT_EQ(vertical->value(), value + line);
    wheelDown(-3);
    EXPECT_NEAR(shownAtMiddle().y(), before.y() + 2 * line, 1e-9);

    // At the bar's top the image's top row meets the view's top edge.
    vertical->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_NEAR(view->canvasGeometry().imagePoint(QPointF(0, view->height())).y(), 12000, 1e-9);
    // A click in the track below the handle pages the view down by its height.
    const QPointF track(vertical->width() / 2.0, vertical->height() - 30);
    for (const QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
        QMouseEvent click(type, track, vertical->mapToGlobal(track), Qt::LeftButton,
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(vertical, &click);
    }
    EXPECT_EQ(vertical->value(), view->height());
    EXPECT_NEAR(view->canvasGeometry().imagePoint(QPointF(0, view->height())).y(), 12000 - view->height(), 1e-9);

    // Zoomed out to fit, the whole image shows and the bars go.
    tallModel->applyCrop(QRectF(0, 0, 600, 300));
    EXPECT_FALSE(vertical->isVisible());
    EXPECT_FALSE(horizontal->isVisible());
}

TEST_F(CanvasGeometryTest, PinchZoomsAroundThePointer)
{
    const QPointF pointer(300, 250);
    const QPointF pixel = canvas->canvasGeometry().imagePoint(pointer);
    const QPointF local = widget(pointer);
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, local, local,
        canvas->mapToGlobal(local), 0.25, QPointF());
    QApplication::sendEvent(canvas.get(), &pinch);
    EXPECT_DOUBLE_EQ(model->zoom(), 2.5);
    expectNear(view(pixel), pointer, 1e-9);
}

TEST_F(CanvasGeometryTest, CropKeepsAbsoluteImageCoordinates)
{
    model->applyCrop(QRectF(100, 100, 200, 200));
    // The crop is clipped to the image (300 × 200) and fitted at once.
    ASSERT_EQ(model->cropRect(), QRectF(100, 100, 200, 100));
    const CanvasGeometry g = canvas->canvasGeometry();
    EXPECT_NEAR(model->zoom(), 2, tolerance);
    expectNear(g.imagePoint(g.imageOrigin()), QPointF(100, 100));
    expectNear(g.imagePoint(QPointF(400, 300)), QPointF(200, 150));
}

TEST_F(CanvasGeometryTest, ViewSpaceHasItsOriginAtTheBottomLeft)
{
    // Qt's widget space runs downwards; the image's bottom rows appear at the bottom of the widget.
    image = QImage(300, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 100; y < 200; ++y) // the bottom half of the bitmap (its rows count from the top)
        for (int x = 0; x < 300; ++x)
            image.setPixelColor(x, y, Qt::blue);
    open(image, QSize(800, 600));
    EXPECT_EQ(shownAt(view(QPointF(150, 50))), QColor(Qt::blue));
    EXPECT_EQ(shownAt(view(QPointF(150, 150))), QColor(Qt::white));
    EXPECT_LT(canvas->widgetToView().map(view(QPointF(150, 50))).y(), 600);
    EXPECT_GT(canvas->widgetToView().map(view(QPointF(150, 50))).y(),
        canvas->widgetToView().map(view(QPointF(150, 150))).y());
}

TEST_F(CanvasGeometryTest, CropDraftIsShadedOnlyWhenWiderAndTallerThanTwoPixels)
{
    model->setTool(AnnotationTool::crop);
    const QColor clear = shownAt(view(QPointF(250, 150)));
    ASSERT_EQ(clear, QColor(200, 200, 200));
    stroke({ QPointF(10, 10), QPointF(12, 60) }); // 2 × 50: kept until released, then dropped
    press(QPointF(10, 10));
    drag(QPointF(12, 60));
    EXPECT_EQ(shownAt(view(QPointF(250, 150))), clear);
    drag(QPointF(13, 13)); // 3 × 3
    const QColor shaded = shownAt(view(QPointF(250, 150)));
    EXPECT_NEAR(shaded.red(), 200 * 0.55, 2);
    // Inside the draft the image stays clear.
    EXPECT_EQ(shownAt(view(QPointF(11.5, 11.5))), clear);
}

TEST_F(CanvasGeometryTest, SelectionOutlineAndHandlesFollowTheSelectionOnly)
{
    const Annotation box = addRectangle(QRectF(100, 50, 100, 60));
    const QPointF topLeftHandle = view(QPointF(100, 110));
    EXPECT_EQ(shownAt(topLeftHandle + QPointF(2, -2)), QColor(Qt::white));
    model->setSelectedAnnotationID(std::nullopt);
    EXPECT_NE(shownAt(topLeftHandle + QPointF(2, -2)), QColor(Qt::white));
    // After undo the selected id names nothing: no outline either.
    model->setSelectedAnnotationID(box.id);
    model->undo();
    EXPECT_EQ(model->selectedAnnotationID(), std::nullopt);
    EXPECT_EQ(shownAt(topLeftHandle + QPointF(2, -2)), QColor(200, 200, 200));
}

TEST_F(CanvasGeometryTest, TextBeingEditedIsLeftToTheFieldButKeepsItsHandles)
{
    Annotation text(AnnotationKind::text);
    text.text = QStringLiteral("WWWWWW");
    text.color = QColor(Qt::black);
    text.rect = QRectF(20, 60, 260, 60);
    model->add(text);
    const QPointF middle = view(text.rect.center());
    auto darkest = [&] {
        const QImage shot = canvas->grab().toImage();
        int least = 255;
        const QPointF local = widget(middle);
        for (int dx = -200; dx <= 200; ++dx)
            least = std::min(least, qGray(shot.pixel(int(local.x()) + dx, int(local.y()))));
        return least;
    };
    EXPECT_LT(darkest(), 60);
    canvas->beginTextEditing(text.id);
    ASSERT_TRUE(canvas->editingField());
    canvas->editingField()->move(-2000, -2000); // out of the way, to look at the canvas itself
    EXPECT_GT(darkest(), 150);
    const QPointF handle = view(QPointF(20, 120));
    EXPECT_EQ(shownAt(handle + QPointF(2, -2)), QColor(Qt::white));
}

TEST_F(CanvasGeometryTest, MovedAnnotationStaysBetweenThoseUnderAndOverIt)
{
    auto badge = [&](QPointF centre, QColor color) {
        Annotation a(AnnotationKind::step);
        a.rect = QRectF(centre - QPointF(30, 30), QSizeF(60, 60));
        a.color = color;
        model->add(a);
        return a;
    };
    const Annotation under = badge(QPointF(100, 100), QColor(255, 0, 0));
    const Annotation moving = badge(QPointF(200, 100), QColor(0, 255, 0));
    const Annotation over = badge(QPointF(150, 150), QColor(0, 0, 255));
    model->setSelectedAnnotationID(std::nullopt);
    auto colorAt = [&](QPointF image) { return shownAt(view(image)); };
    // Points inside the badges' fills, clear of their white rings and numbers.
    const QPointF grip(200, 80);
    EXPECT_EQ(colorAt(grip), QColor(0, 255, 0));
    // Drag the middle one onto the other two, in steps: it moves its centre to (125, 118).
    press(grip);
    for (int step = 1; step <= 5; ++step) {
        const QPointF p = grip + QPointF(-75, 18) * step / 5.0;
        drag(p);
        EXPECT_EQ(colorAt(p), QColor(0, 255, 0)) << step;
    }
    release(grip + QPointF(-75, 18));
    // Over the red one, under the blue one.
    EXPECT_EQ(colorAt(QPointF(112, 105)), QColor(0, 255, 0));
    EXPECT_EQ(colorAt(QPointF(137.5, 134)), QColor(0, 0, 255));
    EXPECT_EQ(colorAt(grip), QColor(200, 200, 200));
    model->undo();
    EXPECT_EQ(colorAt(grip), QColor(0, 255, 0));
    EXPECT_EQ(colorAt(QPointF(112, 105)), QColor(255, 0, 0));
    EXPECT_EQ(model->annotation(under.id)->rect, under.rect);
    EXPECT_EQ(model->annotation(over.id)->rect, over.rect);
    EXPECT_EQ(model->annotation(moving.id)->rect, moving.rect);
}

TEST_F(CanvasGeometryTest, CropShowsExactlyTheCroppedAreaFittedAndWorksInItsCoordinates)
{
    // Blocks of 10 × 10 pixels, each of its own colour, so a shifted view shows other colours.
    QImage blocks(300, 200, QImage::Format_RGB32);
    auto blockColor = [](QPointF p) { return QColor(int(p.x()) / 10 * 8, int(p.y()) / 10 * 12, 90); };
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            blocks.setPixelColor(x, 199 - y, blockColor(QPointF(x, y))); // rows count from the top
    open(blocks, QSize(800, 600));
    Annotation pixelate(AnnotationKind::pixelate);
    pixelate.rect = QRectF(10, 60, 60, 60); // wholly outside the crop below
    model->add(pixelate);
    Annotation inside = addRectangle(QRectF(120, 70, 40, 40));
    model->setSelectedAnnotationID(std::nullopt);

    // Cropped with the crop tool at a non-zero origin.
    model->setTool(AnnotationTool::crop);
    stroke({ QPointF(100, 50), QPointF(200, 150) });
    key(Qt::Key_Return);
    ASSERT_EQ(model->cropRect(), QRectF(100, 50, 100, 100));
    const QRgb ground = qRgb(33, 33, 33); // 0.13 white
    auto expectShowsTheCrop = [&] {
        // Inside: the crop's own pixels at their places; around it: the grey ground only.
        for (const QPointF p :
            { QPointF(105, 55), QPointF(185, 55), QPointF(175, 125), QPointF(195, 145), QPointF(105, 145) })
            EXPECT_EQ(shownAt(view(p)).rgb(), blockColor(p).rgb()) << p.x() << ", " << p.y();
        const QRectF r = canvas->canvasGeometry().viewRect(QRectF(100, 50, 100, 100));
        for (const QPointF v : { QPointF(r.left() - 3, r.center().y()), QPointF(r.right() + 3, r.center().y()),
                 QPointF(r.center().x(), r.top() - 3), QPointF(r.center().x(), r.bottom() + 3) })
            EXPECT_EQ(shownAt(v).rgb(), ground) << v.x() << ", " << v.y();
    };
    // Fitted as a whole image of the crop's size would be: 200 %, centred.
    EXPECT_NEAR(model->zoom(), 2, tolerance);
    expectNear(view(QPointF(150, 100)), QPointF(400, 300));
    expectShowsTheCrop();
    // Zooming keeps the pixel under the anchor; fitting brings the crop back whole.
    canvas->setZoom(5, view(QPointF(175, 125)));
    EXPECT_EQ(shownAt(view(QPointF(175, 125))).rgb(), blockColor(QPointF(175, 125)).rgb());
    canvas->applyFit();
    EXPECT_NEAR(model->zoom(), 2, tolerance);
    expectShowsTheCrop();

    // Hit tests and new shapes work in the crop's absolute coordinates; what lies outside it
    // cannot be picked.
    model->setTool(AnnotationTool::select);
    press(QPointF(140, 90));
    release(QPointF(140, 90));
    EXPECT_EQ(model->selectedAnnotationID(), inside.id);
    press(QPointF(40, 90)); // on the hidden pixelation, left of the crop
    release(QPointF(40, 90));
    EXPECT_EQ(model->selectedAnnotationID(), std::nullopt);
    model->setTool(AnnotationTool::rectangle);
    stroke({ QPointF(110, 60), QPointF(190, 140) });
    EXPECT_EQ(model->annotations().last().rect, QRectF(110, 60, 80, 80));
}
