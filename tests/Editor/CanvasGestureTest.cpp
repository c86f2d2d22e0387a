/*
 * Drives CanvasGesture through the pointer events a canvas would send and checks the effects on an
 * EditorViewModel: drawing annotations, selecting by hit test, moving and resizing by handles,
 * drafting and applying crops, placing text and numbered steps, and panning. Every pointer is
 * mapped through a CanvasGeometry rebuilt from the model at each call, so zoom, crop and pan
 * changes made mid-test take effect at once. A gesture is active only from a press to its release.
 * Drags and releases outside that span do nothing. A drag that changes an annotation records a
 * single undo step, however many drags it has.
 */
#include "support/LogCapture.h"

#include "Editor/CanvasGesture.h"
#include "Editor/EditorFixture.h"

namespace {

// The gestures over a 300 × 200 image shown at 200 % in an 800 × 600 canvas: the image's
// corner sits at view point (100, 100). Events are given in image pixels unless said.
class CanvasGestureTest : public EditorFixture {
protected:
    // The gesture takes the model by reference, so the model must exist before it; declaring
    // gesture after model also means it is destroyed first.
    CanvasGestureTest()
    {
        image.fill(QColor(200, 200, 200));
        model = makeModel(image);
        model->setZoom(2);
        gesture = std::make_unique<CanvasGesture>(*model);
    }

    // The canvas size stays fixed, while the visible rect, zoom and pan are read fresh each time,
    // so a setZoom or applyCrop inside a test shifts where the same image point lands in view
    // points.
    CanvasGeometry geometry() const
    {
        return { QSizeF(800, 600), model->visibleRect(), model->zoom(), model->panOffset() };
    }
    CanvasGesture::Pointer at(const QPointF& image, bool shift = false) const
    {
        return CanvasGesture::Pointer::atImage(geometry(), image, shift);
    }
    // Unlike drag, press also takes the geometry, because grabbing a handle is measured in view
    // points around the selection's box.
    CanvasGesture::Response press(const QPointF& image) { return gesture->press(at(image), geometry()); }
    CanvasGesture::Response drag(const QPointF& image, bool shift = false) { return gesture->drag(at(image, shift)); }
    // A press, one drag per further point, and the release.
    void stroke(const QList<QPointF>& points)
    {
        press(points.first());
        for (qsizetype i = 1; i < points.size(); ++i)
            drag(points[i]);
        gesture->release();
    }
    Annotation addRectangle(const QRectF& rect)
    {
        Annotation a(AnnotationKind::rectangle);
        a.rect = rect;
        model->add(a);
        return a;
    }
    // Additions append at the end of the list, so this is the newest annotation; it needs a
    // non-empty model.
    const Annotation& last() const { return model->annotations().last(); }
    qsizetype undoSteps() const { return model->undoStack().size(); }

    QImage image { 300, 200, QImage::Format_RGB32 };
    std::unique_ptr<EditorViewModel> model;
    std::unique_ptr<CanvasGesture> gesture;
};

} // namespace

TEST_F(CanvasGestureTest, DrawnShapesAreKeptOnlyFromTheirMinimumSize)
{
    LogCapture log;
    model->setTool(AnnotationTool::line);
    EXPECT_TRUE(press(QPointF(10, 10)).redraw);
    EXPECT_TRUE(gesture->isActive());
    // 17.9 − 10 = 7.9 pixels, just under the 8-pixel minimum, so the release below drops the line.
    drag(QPointF(17.9, 10));
    EXPECT_EQ(gesture->draftAnnotation()->endPoint, QPointF(17.9, 10));
    // The release still asks for a redraw, because the draft that was on screen goes away.
    EXPECT_TRUE(gesture->release().redraw);
    EXPECT_FALSE(gesture->isActive());
    EXPECT_FALSE(gesture->draftAnnotation());
    EXPECT_TRUE(model->annotations().isEmpty());
    EXPECT_TRUE(log.lines.contains(
        QStringLiteral("[DBG-a4f2] mouseUp kind=line valid=no start={10, 10} end={17.9, 10} lineWidth=4.0")));
    // 18 − 10 = 8 reaches the minimum, so this line is kept and becomes the selection.
    stroke({ QPointF(10, 10), QPointF(18, 10) });
    ASSERT_EQ(model->annotations().size(), 1);
    EXPECT_EQ(model->selectedAnnotationID(), last().id);
    EXPECT_TRUE(log.lines.contains(QStringLiteral("[DBG-a4f2] mouseDown tool=line image={10, 10}")));
    EXPECT_TRUE(log.lines.contains(QStringLiteral("[DBG-a4f2] drag kind=line start={10, 10} end={18, 10}")));
    EXPECT_TRUE(log.lines.contains(QStringLiteral("[DBG-a4f2] added, annotations=1")));

    model->setTool(AnnotationTool::pen);
    // The pen keeps a stroke by its point count, not its extent: these two points, 40 pixels
    // apart, are dropped.
    stroke({ QPointF(50, 50), QPointF(90, 90) }); // two points
    EXPECT_EQ(model->annotations().size(), 1);
    stroke({ QPointF(50, 50), QPointF(51, 50), QPointF(51, 50) }); // three, however close
    ASSERT_EQ(model->annotations().size(), 2);
    EXPECT_EQ(last().points.size(), 3);

    // A click with the rectangle tool makes nothing; 8 × 8 is enough, whichever way it is dragged.
    model->setTool(AnnotationTool::rectangle);
    stroke({ QPointF(100, 100) });
    EXPECT_EQ(model->annotations().size(), 2);
    // Dragging left and down from (100, 100) to (92, 108) is normalised to x 92, y 100, 8 × 8.
    stroke({ QPointF(100, 100), QPointF(92, 108) });
    ASSERT_EQ(model->annotations().size(), 3);
    EXPECT_EQ(last().rect, QRectF(92, 100, 8, 8));
    EXPECT_EQ(last().lineWidth, model->strokeWidth());
    EXPECT_EQ(last().color, model->drawingColor());
}

TEST_F(CanvasGestureTest, DragsAndReleasesWithoutAPressChangeNothing)
{
    LogCapture log;
    const Annotation box = addRectangle(QRectF(100, 50, 40, 40));
    const qsizetype steps = undoSteps();
    // Each tool gets a drag and a release with no press before them; none may ask for a redraw or
    // a text edit.
    for (AnnotationTool tool : AnnotationTools::allCases) {
        SCOPED_TRACE(AnnotationTools::rawValue(tool).toStdString());
        model->setTool(tool);
        const CanvasGesture::Response dragged = drag(QPointF(110, 60));
        EXPECT_FALSE(dragged.redraw);
        const CanvasGesture::Response released = gesture->release();
        EXPECT_FALSE(released.redraw);
        EXPECT_FALSE(released.editText);
    }
    EXPECT_EQ(model->annotation(box.id)->rect, box.rect);
    EXPECT_EQ(model->panOffset(), QSizeF(0, 0));
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_TRUE(log.lines.filter(QStringLiteral("mouseUp")).isEmpty());
    EXPECT_TRUE(log.lines.filter(QStringLiteral("drag kind")).isEmpty());
}

TEST_F(CanvasGestureTest, MovingFollowsThePointerWithOneUndoStepAndOnlyWhenDragged)
{
    const Annotation box = addRectangle(QRectF(100, 50, 40, 40));
    model->setSelectedAnnotationID(std::nullopt);
    const qsizetype steps = undoSteps();
    // A click selects without recording anything, and the next gesture starts clean.
    press(QPointF(110, 60));
    EXPECT_EQ(model->selectedAnnotationID(), box.id);
    EXPECT_EQ(gesture->moving(), box.id);
    gesture->release();
    EXPECT_EQ(gesture->moving(), std::nullopt);
    // Once released, a drag has no target, so the box stays where it was.
    drag(QPointF(150, 60));
    EXPECT_EQ(model->annotation(box.id)->rect, box.rect);
    EXPECT_EQ(undoSteps(), steps);

    // The model announces each step as this gesture's own.
    std::vector<std::optional<QUuid>> announced;
    // Each change the model announces is paired with what liveUpdate reports at that moment.
    QObject::connect(
        model.get(), &EditorViewModel::annotationsChanged, [&] { announced.push_back(gesture->liveUpdate()); });
    // The pointer ends 20 right and 20 up from where it was pressed, so the box moves from (100,
    // 50) to (120, 30); the three drags make three announcements but one undo step.
    stroke({ QPointF(110, 60), QPointF(115, 60), QPointF(125, 70), QPointF(130, 40) });
    EXPECT_EQ(model->annotation(box.id)->rect, QRectF(120, 30, 40, 40));
    EXPECT_EQ(undoSteps(), steps + 1);
    ASSERT_EQ(announced.size(), 3u);
    EXPECT_EQ(announced.front(), box.id);
    EXPECT_EQ(gesture->liveUpdate(), std::nullopt);
    // A press on empty space deselects and starts nothing.
    press(QPointF(10, 190));
    EXPECT_EQ(model->selectedAnnotationID(), std::nullopt);
    EXPECT_FALSE(gesture->isActive());
}

TEST_F(CanvasGestureTest, HandlesResizeWithoutTurningInsideOutAndWinOverAnnotationsOnTop)
{
    const Annotation box = addRectangle(QRectF(100, 50, 100, 50));
    // Another annotation on top of the selected one's top-middle handle.
    const Annotation cover = addRectangle(QRectF(140, 90, 30, 30));
    model->setSelectedAnnotationID(box.id);
    const qsizetype steps = undoSteps();
    // (150, 100) is the middle of the box's edge at y 100 and also lies inside cover; since box is
    // selected, its handle is grabbed.
    press(QPointF(150, 100));
    EXPECT_EQ(gesture->moving(), box.id);
    drag(QPointF(150, 115));
    // Dragging that edge from y 100 to 130 makes the height 50 + 30 = 80; both drags together make
    // one undo step.
    drag(QPointF(150, 130));
    EXPECT_EQ(model->annotation(box.id)->rect, QRectF(100, 50, 100, 80));
    EXPECT_EQ(undoSteps(), steps + 1);
    // 57.9 − 50 = 7.9.
    drag(QPointF(150, 57.9)); // under 8 high: the last accepted size stays
    EXPECT_EQ(model->annotation(box.id)->rect, QRectF(100, 50, 100, 80));
    // 58 − 50 = 8, the smallest accepted height.
    drag(QPointF(150, 58));
    EXPECT_EQ(model->annotation(box.id)->rect, QRectF(100, 50, 100, 8));
    gesture->release();
    EXPECT_EQ(model->annotation(cover.id)->rect, cover.rect);
    EXPECT_EQ(model->selectedAnnotationID(), box.id);

    // Handles are found within 8 view points of their centres.
    model->setSelectedAnnotationID(cover.id);
    // The handles come from cover's box in view points, so the offsets below are view distances at
    // 200 %.
    const QRectF r = geometry().viewRect(cover.boundingBox());
    const auto handles = CanvasGeometry::handlePoints(r);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(gesture->handleAt(handles[i] + QPointF(5, 5), geometry()), i);
    // An offset of (8, 1) is about 8.06 view points away, just out of reach.
    EXPECT_EQ(gesture->handleAt(handles[3] + QPointF(8, 1), geometry()), std::nullopt);
    // A selection that names nothing (after an undo, say) has no handles to grab.
    model->removeAnnotation(cover.id);
    model->setSelectedAnnotationID(cover.id);
    EXPECT_EQ(gesture->handleAt(handles[0], geometry()), std::nullopt);
    // The stale selection also means a press on empty space grabs nothing.
    press(QPointF(10, 190));
    EXPECT_FALSE(gesture->isActive());
}

TEST_F(CanvasGestureTest, ResizingALineByItsSideStretchesItAndKeepsItsWidth)
{
    Annotation line(AnnotationKind::line);
    line.startPoint = QPointF(50, 100);
    line.endPoint = QPointF(150, 100);
    model->add(line);
    // The box is the segment padded by 4 on every side: x 46 to 154, y 96 to 104.
    const QRectF b = line.boundingBox(); // (46, 96, 108, 8)
    // At 200 % the corner handles lie within reach of the side's middle and come first; at 400 % they do not.
    model->setZoom(4);
    // At 400 % the box is 32 view points high, so the corner handles are 16 from the right side's
    // middle, beyond the 8-point reach.
    press(QPointF(b.x() + b.width(), b.center().y()));
    // Dragging the right side from x 154 to 262 doubles the width from 108 to 216, with the left
    // edge at 46 held fixed.
    drag(QPointF(b.x() + 2 * b.width(), b.center().y()));
    const Annotation stretched = *model->annotation(line.id);
    // Each x is scaled by 2 about that fixed edge: 46 + 104 × 2 = 254 for the end, 46 + 4 × 2 = 54
    // for the start.
    EXPECT_DOUBLE_EQ(stretched.endPoint.x(), 46 + (150 - 46) * 2);
    EXPECT_DOUBLE_EQ(stretched.startPoint.x(), 46 + (50 - 46) * 2);
    EXPECT_DOUBLE_EQ(stretched.lineWidth, 4);
}

TEST_F(CanvasGestureTest, HitTestFillsBoxesAndReachesStrokesWithinTenPoints)
{
    const Annotation box = addRectangle(QRectF(20, 20, 60, 60));
    Annotation line(AnnotationKind::line);
    line.startPoint = QPointF(150, 50);
    line.endPoint = QPointF(250, 50);
    model->add(line);
    model->setSelectedAnnotationID(std::nullopt);
    // The rectangle is picked from anywhere inside it, not just near its outline.
    press(QPointF(50, 50)); // inside the rectangle, far from its stroke
    EXPECT_EQ(model->selectedAnnotationID(), box.id);
    for (double zoom : { 2.0, 0.5 }) {
        SCOPED_TRACE(zoom);
        model->setZoom(zoom);
        model->setSelectedAnnotationID(std::nullopt);
        // At zoom 2 the reach is 5 image pixels, and at zoom 0.5 it is 20.
        const double reach = 10 / zoom; // 10 view points in image pixels
        press(QPointF(200, 50 + reach * 0.99));
        // Picking the line starts a move, which must end before the next press.
        gesture->release();
        EXPECT_EQ(model->selectedAnnotationID(), line.id);
        model->setSelectedAnnotationID(std::nullopt);
        press(QPointF(200, 50 + reach * 1.05));
        EXPECT_EQ(model->selectedAnnotationID(), std::nullopt);
    }
    // What a crop hides cannot be picked.
    model->applyCrop(QRectF(100, 0, 200, 200));
    press(QPointF(50, 50));
    EXPECT_EQ(model->selectedAnnotationID(), std::nullopt);
}

TEST_F(CanvasGestureTest, CropDraftOutlivesItsGestureUntilAppliedReplacedOrDropped)
{
    model->setTool(AnnotationTool::crop);
    // 17 − 10 = 7 pixels wide.
    stroke({ QPointF(10, 10), QPointF(17, 40) }); // under 8 wide: dropped at release
    EXPECT_FALSE(gesture->cropDraftRect());
    // Dragging up and left from (110, 120) to (10, 20) is normalised to a 100 × 100 rect at (10,
    // 20).
    stroke({ QPointF(110, 120), QPointF(10, 20) });
    ASSERT_EQ(gesture->cropDraftRect(), QRectF(10, 20, 100, 100));
    // Drags after the release leave it; a new press replaces it.
    drag(QPointF(200, 200));
    EXPECT_EQ(gesture->cropDraftRect(), QRectF(10, 20, 100, 100));
    press(QPointF(30, 30));
    // The new draft starts empty at the press point and grows with the drags that follow.
    EXPECT_EQ(gesture->cropDraftRect(), QRectF(30, 30, 0, 0));
    drag(QPointF(130, 90));
    gesture->release();
    // Cancelling with a draft present drops it and asks for a redraw.
    EXPECT_TRUE(gesture->cancel().redraw);
    EXPECT_FALSE(gesture->cropDraftRect());

    // Confirming applies it before anything else; so does a double-click with any tool.
    stroke({ QPointF(10, 20), QPointF(110, 120) });
    EXPECT_TRUE(gesture->confirm().redraw);
    EXPECT_EQ(model->cropRect(), QRectF(10, 20, 100, 100));
    EXPECT_FALSE(gesture->cropDraftRect());
    stroke({ QPointF(25, 35), QPointF(45, 55) });
    model->setTool(AnnotationTool::pen);
    // Two pen points are too few to keep, so this stroke leaves nothing and the draft from the
    // stroke before stays.
    stroke({ QPointF(30, 40), QPointF(31, 41) }); // a pen click meanwhile keeps it waiting
    EXPECT_EQ(gesture->cropDraftRect(), QRectF(25, 35, 20, 20));
    // The double-click applies the waiting draft even though the pen is the current tool.
    gesture->doubleClick(at(QPointF(30, 40)));
    EXPECT_EQ(model->cropRect(), QRectF(25, 35, 20, 20));
}

TEST_F(CanvasGestureTest, TextIsPlacedAndOpenedStepsAreNumbered)
{
    model->setFontSize(32);
    model->setTool(AnnotationTool::text);
    const CanvasGesture::Response placed = press(QPointF(40, 30));
    EXPECT_EQ(last().kind, AnnotationKind::text);
    // The text box's corner is at the press point; at font size 32 it is 220 × 48.
    EXPECT_EQ(last().rect, QRectF(40, 30, 220, 48));
    EXPECT_EQ(last().lineWidth, 4);
    EXPECT_EQ(placed.editText, last().id);
    // Text is placed on the press itself, and no drag follows; the response asks for the new text
    // to be edited.
    EXPECT_FALSE(gesture->isActive());
    const QUuid text = last().id;

    model->setTool(AnnotationTool::step);
    for (qint64 number = 1; number <= 3; ++number) {
        // Each press adds a marker numbered one past the previous.
        press(QPointF(100, 100));
        gesture->release();
        EXPECT_EQ(last().stepNumber, number);
    }
    // The 64 × 64 marker is centred on the press: 100 − 32 = 68.
    EXPECT_EQ(last().rect, QRectF(68, 68, 64, 64));
    EXPECT_EQ(last().kind, AnnotationKind::step);

    // A double-click opens text and selects anything else; confirming opens the selected text.
    model->setTool(AnnotationTool::select);
    // (50, 40) lies inside the text box at (40, 30, 220, 48).
    EXPECT_EQ(gesture->doubleClick(at(QPointF(50, 40))).editText, text);
    const CanvasGesture::Response onStep = gesture->doubleClick(at(QPointF(100, 100)));
    EXPECT_FALSE(onStep.editText);
    EXPECT_EQ(model->selectedAnnotationID(), last().id);
    // The step is now selected, and confirming opens nothing for it.
    EXPECT_FALSE(gesture->confirm().editText);
    model->setSelectedAnnotationID(text);
    EXPECT_EQ(gesture->confirm().editText, text);
    // Cancelling with nothing in progress clears the selection.
    gesture->cancel();
    EXPECT_EQ(model->selectedAnnotationID(), std::nullopt);
    // Other tools double-click to no effect.
    model->setTool(AnnotationTool::rectangle);
    EXPECT_FALSE(gesture->doubleClick(at(QPointF(50, 40))).editText);
}

TEST_F(CanvasGestureTest, PanningMovesByViewPoints)
{
    model->setTool(AnnotationTool::pan);
    model->setPanOffset(QSizeF(5, 5));
    const QPointF start(300, 300);
    gesture->press(CanvasGesture::Pointer::atView(geometry(), start), geometry());
    // The image moves under the pointer, so its image point changes; the view point decides.
    gesture->drag(CanvasGesture::Pointer::atView(geometry(), start + QPointF(40, -20)));
    // The offset is the starting (5, 5) plus the pointer's view-point movement since the press: (5
    // + 40, 5 − 20).
    EXPECT_EQ(model->panOffset(), QSizeF(45, -15));
    gesture->drag(CanvasGesture::Pointer::atView(geometry(), start + QPointF(10, 10)));
    // Measured from the press, not from the previous drag: (5 + 10, 5 + 10).
    EXPECT_EQ(model->panOffset(), QSizeF(15, 15));
    gesture->release();
    // After the release, a drag no longer pans.
    drag(QPointF(0, 0));
    EXPECT_EQ(model->panOffset(), QSizeF(15, 15));
}
