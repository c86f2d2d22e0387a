#include "EditorUIFixture.h"

#include "Editor/GestureGeometry.h"
#include "Editor/InlineTextField.h"
#include "platform/ResponderChain.h"

#include <QMetaMethod>

namespace {

class CanvasInputTest : public CanvasFixture {
protected:
    const Annotation& last() const { return model->annotations().last(); }
    qsizetype undoSteps() const { return model->undoStack().size(); }
};

bool answers(const QObject* object, const char* method)
{
    return object->metaObject()->indexOfMethod(QByteArray(method) + "()") >= 0;
}

} // namespace

TEST_F(CanvasInputTest, ShiftSnapsLinesToHorizontalVerticalOrDiagonal)
{
    struct Case {
        QPointF drag;
        QPointF end;
    };
    const Case cases[] = {
        { { 100, 30 }, { 100, 0 } },
        { { 30, 100 }, { 0, 100 } },
        { { 100, 60 }, { 60, 60 } },
        { { -100, 60 }, { -60, 60 } },
        { { -60, -100 }, { -60, -60 } }, // neither more than twice the other: diagonal
        { { 0, 0 }, { 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drag.x());
        EXPECT_EQ(GestureGeometry::snappedEnd(QPointF(0, 0), c.drag), c.end);
    }
    // Through the canvas: a line from (150, 100) dragged with Shift to (250, 130) ends level.
    model->setTool(AnnotationTool::line);
    stroke({ QPointF(150, 100), QPointF(200, 170), QPointF(250, 130) }, Qt::ShiftModifier);
    ASSERT_EQ(model->annotations().size(), 1);
    EXPECT_EQ(last().startPoint, QPointF(150, 100));
    EXPECT_EQ(last().endPoint, QPointF(250, 100));
    // Without Shift the end follows the pointer.
    stroke({ QPointF(150, 100), QPointF(250, 130) });
    EXPECT_EQ(last().endPoint, QPointF(250, 130));
}

TEST_F(CanvasInputTest, DrawnShapesAreKeptOnlyFromTheirMinimumSize)
{
    LogCapture log;
    model->setTool(AnnotationTool::line);
    stroke({ QPointF(10, 10), QPointF(17.9, 10) });
    EXPECT_TRUE(model->annotations().isEmpty());
    EXPECT_TRUE(log.lines.contains(
        QStringLiteral("[DBG-a4f2] mouseUp kind=line valid=no start={10, 10} end={17.9, 10} lineWidth=4.0")));
    stroke({ QPointF(10, 10), QPointF(18, 10) });
    ASSERT_EQ(model->annotations().size(), 1);
    EXPECT_EQ(model->selectedAnnotationID(), last().id);
    EXPECT_TRUE(log.lines.contains(QStringLiteral("[DBG-a4f2] added, annotations=1")));
    EXPECT_TRUE(log.lines.contains(QStringLiteral("[DBG-a4f2] mouseDown tool=line image={10, 10}")));
    EXPECT_TRUE(log.lines.contains(QStringLiteral("[DBG-a4f2] drag kind=line start={10, 10} end={18, 10}")));

    model->setTool(AnnotationTool::pen);
    stroke({ QPointF(50, 50), QPointF(90, 90) }); // two points
    EXPECT_EQ(model->annotations().size(), 1);
    stroke({ QPointF(50, 50), QPointF(51, 50), QPointF(51, 50) }); // three, however close
    ASSERT_EQ(model->annotations().size(), 2);
    EXPECT_EQ(last().points.size(), 3);

    // A click with the rectangle tool makes nothing; 8 × 8 is enough.
    model->setTool(AnnotationTool::rectangle);
    log.lines.clear();
    stroke({ QPointF(100, 100) });
    EXPECT_EQ(model->annotations().size(), 2);
    EXPECT_TRUE(log.lines.contains(
        QStringLiteral("[DBG-a4f2] mouseUp kind=rectangle valid=no start={100, 100} end={0, 0} lineWidth=4.0")));
    stroke({ QPointF(100, 100), QPointF(92, 108) });
    ASSERT_EQ(model->annotations().size(), 3);
    EXPECT_EQ(last().rect, QRectF(92, 100, 8, 8));
    EXPECT_EQ(last().lineWidth, model->strokeWidth());
    EXPECT_EQ(last().color, model->drawingColor());
}

TEST_F(CanvasInputTest, AReleaseFinishesOnlyADraftItsPressBegan)
{
    LogCapture log;
    model->setTool(AnnotationTool::blur);
    // A release whose press went elsewhere (another window, a closed popup) makes nothing.
    release(QPointF(80, 80));
    EXPECT_TRUE(model->annotations().isEmpty());
    EXPECT_TRUE(log.lines.filter(QStringLiteral("mouseUp")).isEmpty());

    press(QPointF(20, 20));
    drag(QPointF(80, 80));
    EXPECT_EQ(canvas->draftAnnotation()->rect, QRectF(20, 20, 60, 60));
    release(QPointF(80, 80));
    EXPECT_FALSE(canvas->draftAnnotation());
    ASSERT_EQ(model->annotations().size(), 1);
    EXPECT_EQ(last().kind, AnnotationKind::blur);
    EXPECT_EQ(log.lines.filter(QStringLiteral("mouseUp kind=blur valid=yes")).size(), 1);
    // A second release (a lost press in between) finds nothing left to finish.
    release(QPointF(80, 80));
    EXPECT_EQ(model->annotations().size(), 1);
}

TEST_F(CanvasInputTest, TextToolMakesABoxAtTheClickAndOpensItsField)
{
    // The canvas shows the image at zoom 2, so the box is twice its size on screen. The field
    // is 80 points wider on each side of the box, centred on its middle, 1.4 lines of the
    // zoomed font high (at least 28), in widget coordinates (y down; the view's y is up).
    struct Case {
        double fontSize;
        QSizeF box;
        QRect field;
    };
    for (const Case& c :
        { Case { 32, { 220, 48 }, { 100, 347, 600, 90 } }, Case { 50, { 300, 75 }, { 100, 295, 760, 140 } } }) {
        SCOPED_TRACE(c.fontSize);
        model->setFontSize(c.fontSize);
        model->setTool(AnnotationTool::text);
        press(QPointF(40, 30));
        release(QPointF(40, 30));
        EXPECT_EQ(last().rect, QRectF(QPointF(40, 30), c.box));
        EXPECT_EQ(last().lineWidth, 4);
        ASSERT_TRUE(canvas->editingField());
        EXPECT_EQ(canvas->editingAnnotationID(), last().id);
        EXPECT_EQ(model->selectedAnnotationID(), last().id);
        EXPECT_EQ(canvas->editingField()->placeholderText(), QStringLiteral("Type text, then press Return"));
        ASSERT_EQ(model->zoom(), 2);
        EXPECT_EQ(canvas->editingField()->geometry(), c.field);
        canvas->editingField()->setText(QStringLiteral("  Hello \n"));
        Q_EMIT canvas->editingField()->returnPressed();
        EXPECT_FALSE(canvas->editingField());
        EXPECT_EQ(last().text, QStringLiteral("Hello"));
    }
}

TEST_F(CanvasInputTest, CommittingTextFollowsItsRules)
{
    model->setTool(AnnotationTool::text);
    press(QPointF(40, 30));
    canvas->editingField()->setText(QStringLiteral("   "));
    const qsizetype steps = undoSteps();
    // Any press on the canvas commits first: spaces alone remove the annotation (one undo step).
    model->setTool(AnnotationTool::select);
    press(QPointF(200, 150));
    EXPECT_TRUE(model->annotations().isEmpty());
    EXPECT_EQ(undoSteps(), steps + 1);

    Annotation text(AnnotationKind::text);
    text.text = QStringLiteral("old");
    text.rect = QRectF(20, 20, 220, 48);
    model->add(text);
    const qsizetype before = undoSteps();
    canvas->beginTextEditing(text.id);
    canvas->editingField()->setText(QStringLiteral("new"));
    canvas->commitTextEditing();
    EXPECT_EQ(model->annotation(text.id)->text, QStringLiteral("new"));
    // No undo step of its own: undo goes back past the change to before the text existed.
    EXPECT_EQ(undoSteps(), before);
    model->undo();
    EXPECT_FALSE(model->annotation(text.id));
}

TEST_F(CanvasInputTest, LeavingTheFieldCommitsItButLeavingTheWindowDoesNot)
{
    Annotation text(AnnotationKind::text);
    text.text = QStringLiteral("old");
    text.rect = QRectF(20, 20, 220, 48);
    model->add(text);
    canvas->beginTextEditing(text.id);
    InlineTextField* field = canvas->editingField();
    field->setText(QStringLiteral("typed"));
    QFocusEvent windowLeft(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(field, &windowLeft);
    EXPECT_TRUE(canvas->editingField());
    QFocusEvent tabbedAway(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field, &tabbedAway);
    EXPECT_FALSE(canvas->editingField());
    EXPECT_EQ(model->annotation(text.id)->text, QStringLiteral("typed"));
}

TEST_F(CanvasInputTest, StepToolPlacesTheNextNumberCentredOnTheClick)
{
    model->setTool(AnnotationTool::step);
    for (qint64 number = 1; number <= 3; ++number) {
        press(QPointF(100, 100));
        release(QPointF(100, 100));
        EXPECT_EQ(last().stepNumber, number);
    }
    EXPECT_EQ(last().rect, QRectF(68, 68, 64, 64));
    EXPECT_EQ(last().kind, AnnotationKind::step);
}

TEST_F(CanvasInputTest, HandlesResizeWithoutTurningInsideOutAndWinOverAnnotationsOnTop)
{
    const Annotation box = addRectangle(QRectF(100, 50, 100, 50));
    // Another annotation on top of the selected one's top-middle handle.
    const Annotation cover = addRectangle(QRectF(140, 90, 30, 30));
    model->setSelectedAnnotationID(box.id);
    const qsizetype steps = undoSteps();
    press(QPointF(150, 100));
    drag(QPointF(150, 115));
    drag(QPointF(150, 130));
    EXPECT_EQ(model->annotation(box.id)->rect, QRectF(100, 50, 100, 80));
    EXPECT_EQ(undoSteps(), steps + 1);
    drag(QPointF(150, 57.9)); // under 8 high: the last accepted size stays
    EXPECT_EQ(model->annotation(box.id)->rect, QRectF(100, 50, 100, 80));
    drag(QPointF(150, 58));
    EXPECT_EQ(model->annotation(box.id)->rect, QRectF(100, 50, 100, 8));
    release(QPointF(150, 58));
    EXPECT_EQ(model->annotation(cover.id)->rect, cover.rect);
    EXPECT_EQ(model->selectedAnnotationID(), box.id);
}

TEST_F(CanvasInputTest, ResizingALineByItsSideStretchesItAndKeepsItsWidth)
{
    Annotation line(AnnotationKind::line);
    line.startPoint = QPointF(50, 100);
    line.endPoint = QPointF(150, 100);
    model->add(line);
    const QRectF b = line.boundingBox(); // (46, 96, 108, 8)
    // At 200 % the corner handles lie within reach of the side's middle and come first; at 400 % they do not.
    canvas->setZoom(4, std::nullopt);
    press(QPointF(b.x() + b.width(), b.center().y()));
    drag(QPointF(b.x() + 2 * b.width(), b.center().y()));
    const Annotation stretched = *model->annotation(line.id);
    EXPECT_DOUBLE_EQ(stretched.endPoint.x(), 46 + (150 - 46) * 2);
    EXPECT_DOUBLE_EQ(stretched.startPoint.x(), 46 + (50 - 46) * 2);
    EXPECT_DOUBLE_EQ(stretched.lineWidth, 4);
}

TEST_F(CanvasInputTest, MovingFollowsThePointerWithOneUndoStep)
{
    const Annotation box = addRectangle(QRectF(100, 50, 40, 40));
    model->setSelectedAnnotationID(std::nullopt);
    const qsizetype steps = undoSteps();
    press(QPointF(110, 60));
    EXPECT_EQ(model->selectedAnnotationID(), box.id);
    drag(QPointF(115, 60));
    drag(QPointF(125, 70));
    drag(QPointF(130, 40));
    release(QPointF(130, 40));
    EXPECT_EQ(model->annotation(box.id)->rect, QRectF(120, 30, 40, 40));
    EXPECT_EQ(undoSteps(), steps + 1);
    // A press on empty space deselects.
    press(QPointF(10, 190));
    EXPECT_EQ(model->selectedAnnotationID(), std::nullopt);
}

TEST_F(CanvasInputTest, HitTestFillsBoxesAndReachesStrokesWithinTenPoints)
{
    const Annotation box = addRectangle(QRectF(20, 20, 60, 60));
    Annotation line(AnnotationKind::line);
    line.startPoint = QPointF(150, 50);
    line.endPoint = QPointF(250, 50);
    model->add(line);
    model->setSelectedAnnotationID(std::nullopt);
    press(QPointF(50, 50)); // inside the rectangle, far from its stroke
    release(QPointF(50, 50));
    EXPECT_EQ(model->selectedAnnotationID(), box.id);
    for (double zoom : { 2.0, 0.5 }) {
        SCOPED_TRACE(zoom);
        canvas->setZoom(zoom, std::nullopt);
        model->setSelectedAnnotationID(std::nullopt);
        const double reach = 10 / zoom; // 10 view points in image pixels
        press(QPointF(200, 50 + reach * 0.99));
        release(QPointF(200, 50 + reach * 0.99));
        EXPECT_EQ(model->selectedAnnotationID(), line.id);
        model->setSelectedAnnotationID(std::nullopt);
        press(QPointF(200, 50 + reach * 1.05));
        release(QPointF(200, 50 + reach * 1.05));
        EXPECT_EQ(model->selectedAnnotationID(), std::nullopt);
    }
}

TEST_F(CanvasInputTest, CropWaitsForReturnOrADoubleClickWithAnyTool)
{
    model->setTool(AnnotationTool::crop);
    stroke({ QPointF(10, 10), QPointF(17, 40) }); // under 8 wide: dropped at release
    EXPECT_FALSE(canvas->cropDraftRect());
    stroke({ QPointF(110, 120), QPointF(10, 20) });
    ASSERT_EQ(canvas->cropDraftRect(), QRectF(10, 20, 100, 100));
    key(Qt::Key_Escape);
    EXPECT_FALSE(canvas->cropDraftRect());
    stroke({ QPointF(10, 20), QPointF(110, 120) });
    key(Qt::Key_Return);
    EXPECT_EQ(model->cropRect(), QRectF(10, 20, 100, 100));
    EXPECT_FALSE(canvas->cropDraftRect());

    // Keypad Enter does it too; so does a double-click with the pen tool.
    stroke({ QPointF(20, 30), QPointF(60, 90) });
    key(Qt::Key_Enter);
    EXPECT_EQ(model->cropRect(), QRectF(20, 30, 40, 60));
    stroke({ QPointF(25, 35), QPointF(45, 55) });
    model->setTool(AnnotationTool::pen);
    doubleClick(QPointF(30, 40));
    EXPECT_EQ(model->cropRect(), QRectF(25, 35, 20, 20));
}

TEST_F(CanvasInputTest, KeysActOnTheSelectionAndAreConsumedEvenWhenIdle)
{
    const Annotation box = addRectangle(QRectF(20, 20, 60, 60));
    const qsizetype steps = undoSteps();
    key(Qt::Key_Return); // a selected rectangle has no text to edit
    EXPECT_FALSE(canvas->editingField());
    key(Qt::Key_Escape);
    EXPECT_EQ(model->selectedAnnotationID(), std::nullopt);
    key(Qt::Key_Delete); // nothing selected: nothing happens
    EXPECT_EQ(model->annotations().size(), 1);
    EXPECT_EQ(undoSteps(), steps);
    model->setSelectedAnnotationID(box.id);
    key(Qt::Key_Backspace);
    EXPECT_TRUE(model->annotations().isEmpty());

    QKeyEvent idle(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(canvas.get(), &idle);
    EXPECT_TRUE(idle.isAccepted());
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(canvas.get(), &other);
    EXPECT_FALSE(other.isAccepted());
}

TEST_F(CanvasInputTest, DoubleClickEditsTextAndSelectsOthers)
{
    Annotation text(AnnotationKind::text);
    text.text = QStringLiteral("note");
    text.rect = QRectF(20, 20, 100, 40);
    model->add(text);
    const Annotation box = addRectangle(QRectF(180, 20, 60, 60));
    model->setSelectedAnnotationID(std::nullopt);
    doubleClick(QPointF(200, 40));
    EXPECT_EQ(model->selectedAnnotationID(), box.id);
    EXPECT_FALSE(canvas->editingField());
    doubleClick(QPointF(50, 40));
    ASSERT_TRUE(canvas->editingField());
    EXPECT_EQ(canvas->editingField()->text(), QStringLiteral("note"));
    // Return on a selected text opens its field too.
    canvas->commitTextEditing();
    key(Qt::Key_Return);
    EXPECT_TRUE(canvas->editingField());
}

TEST_F(CanvasInputTest, MenuCommandsReachTheCanvasAndTheFieldKeepsItsOwn)
{
    // The responder chain looks for invokable methods without parameters by these names.
    for (const char* method : { "performSave", "performUndo", "performRedo", "copy", "deleteSelection" })
        EXPECT_TRUE(answers(canvas.get(), method)) << method;
    const Annotation box = addRectangle(QRectF(20, 20, 60, 60));
    QMetaObject::invokeMethod(canvas.get(), "copy");
    EXPECT_EQ(clipboard.image().size(), QSize(300, 200));
    QMetaObject::invokeMethod(canvas.get(), "deleteSelection");
    EXPECT_FALSE(model->annotation(box.id));
    QMetaObject::invokeMethod(canvas.get(), "performUndo");
    EXPECT_TRUE(model->annotation(box.id));
    QMetaObject::invokeMethod(canvas.get(), "performRedo");
    EXPECT_FALSE(model->annotation(box.id));
    savePanel.answers.push_back(path("edited.png"));
    QMetaObject::invokeMethod(canvas.get(), "performSave");
    EXPECT_TRUE(QFile::exists(path("edited.png")));

    // While typing, the field answers copy and delete itself; undo, redo and save go on to the canvas.
    InlineTextField field;
    for (const char* method : { "copy", "deleteSelection", "cut", "paste", "selectAll" })
        EXPECT_TRUE(answers(&field, method)) << method;
    for (const char* method : { "performUndo", "performRedo", "performSave" })
        EXPECT_FALSE(answers(&field, method)) << method;
    field.setText(QStringLiteral("abcdef"));
    field.setSelection(1, 2);
    QMetaObject::invokeMethod(&field, "deleteSelection");
    EXPECT_EQ(field.text(), QStringLiteral("adef"));
}

TEST_F(CanvasInputTest, CursorFollowsTheToolAndTheHandles)
{
    struct Case {
        AnnotationTool tool;
        Qt::CursorShape shape;
    };
    for (const Case& c : { Case { AnnotationTool::crop, Qt::CrossCursor },
             Case { AnnotationTool::pen, Qt::CrossCursor }, Case { AnnotationTool::text, Qt::PointingHandCursor },
             Case { AnnotationTool::step, Qt::PointingHandCursor }, Case { AnnotationTool::pan, Qt::OpenHandCursor },
             Case { AnnotationTool::blur, Qt::CrossCursor }, Case { AnnotationTool::select, Qt::ArrowCursor } }) {
        model->setTool(c.tool);
        hover(QPointF(400, 300));
        EXPECT_EQ(canvas->cursor().shape(), c.shape) << AnnotationTools::rawValue(c.tool).toStdString();
    }
    addRectangle(QRectF(100, 50, 100, 50));
    const QRectF r = canvas->canvasGeometry().viewRect(QRectF(100, 50, 100, 50));
    const Qt::CursorShape expected[] = { Qt::CrossCursor, Qt::SizeVerCursor, Qt::CrossCursor, Qt::SizeHorCursor,
        Qt::CrossCursor, Qt::SizeVerCursor, Qt::CrossCursor, Qt::SizeHorCursor };
    const auto handles = CanvasGeometry::handlePoints(r);
    for (int i = 0; i < 8; ++i) {
        hover(handles[i] + QPointF(5, 5)); // within 8 points
        EXPECT_EQ(canvas->cursor().shape(), expected[i]) << i;
    }
}

TEST_F(CanvasInputTest, PanToolDragsTheImage)
{
    model->setTool(AnnotationTool::pan);
    const QSizeF start = model->panOffset();
    mouse(QEvent::MouseButtonPress, QPointF(300, 300), Qt::LeftButton);
    mouse(QEvent::MouseMove, QPointF(340, 280), Qt::LeftButton);
    EXPECT_EQ(model->panOffset(), start + QSizeF(40, -20));
    mouse(QEvent::MouseButtonRelease, QPointF(340, 280), Qt::NoButton);
}

TEST_F(CanvasInputTest, ResponderChainFindsTheCanvasOrItsOpenField)
{
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == canvas.get(); }));
    for (const char* method : { "performSave", "performUndo", "performRedo", "copy", "deleteSelection" })
        EXPECT_EQ(ResponderChain::target(method), canvas.get()) << method;
    EXPECT_EQ(ResponderChain::target("paste"), nullptr);

    Annotation text(AnnotationKind::text);
    text.text = QStringLiteral("note");
    text.rect = QRectF(20, 20, 220, 48);
    model->add(text);
    canvas->beginTextEditing(text.id);
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == canvas->editingField(); }));
    // The field answers the text commands; undo, redo and save pass through it to the canvas.
    for (const char* method : { "copy", "deleteSelection", "paste", "selectAll", "cut" })
        EXPECT_EQ(ResponderChain::target(method), canvas->editingField()) << method;
    for (const char* method : { "performSave", "performUndo", "performRedo" })
        EXPECT_EQ(ResponderChain::target(method), canvas.get()) << method;
    // "Delete Selection" while typing deletes typed text, not the annotation.
    canvas->editingField()->selectAll();
    EXPECT_TRUE(ResponderChain::send("deleteSelection"));
    EXPECT_TRUE(canvas->editingField()->text().isEmpty());
    EXPECT_TRUE(model->annotation(text.id));
    // Once the field is gone, the keys go to the canvas again.
    canvas->commitTextEditing();
    EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == canvas.get(); }));
}
