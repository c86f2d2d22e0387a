#include "EditorUIFixture.h"

#include "Editor/GestureGeometry.h"
#include "Editor/InlineTextField.h"
#include "UI/ResponderChain.h"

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

TEST_F(CanvasInputTest, PressesDragsAndReleasesReachTheGesture)
{
    // The gestures themselves are tested on their own; here one move passes through the widget.
    const Annotation box = addRectangle(QRectF(100, 50, 40, 40));
    model->setSelectedAnnotationID(std::nullopt);
    const qsizetype steps = undoSteps();
    press(QPointF(110, 60));
    EXPECT_EQ(model->selectedAnnotationID(), box.id);
    drag(QPointF(115, 60));
    drag(QPointF(130, 40));
    release(QPointF(130, 40));
    EXPECT_EQ(model->annotation(box.id)->rect, QRectF(120, 30, 40, 40));
    EXPECT_EQ(undoSteps(), steps + 1);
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

namespace {

// Types `text` into the widget with the keyboard focus, one key event per character, as the
// window system delivers them.
void type(const QString& text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(QApplication::focusWidget(), &press);
        QKeyEvent release(QEvent::KeyRelease, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(QApplication::focusWidget(), &release);
    }
}

// Sends a key to the focused widget the way Qt does: a shortcut override first, then the press,
// which travels to the parents for as long as it is ignored. Returns whether anyone took it.
bool keyToFocus(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = QApplication::focusWidget();
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    event.ignore();
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
}

} // namespace

TEST_F(CanvasInputTest, ReturnEnterAndEscapeInTheFieldCloseItKeepTheTextAndStopThere)
{
    for (int key : { int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Escape) }) {
        SCOPED_TRACE(key);
        model->setTool(AnnotationTool::text);
        press(QPointF(40, 30 + model->annotations().size() * 40));
        release(QPointF(40, 30 + model->annotations().size() * 40));
        ASSERT_TRUE(canvas->editingField());
        const QUuid id = last().id;
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == canvas->editingField(); }));
        type(QStringLiteral("note"));
        const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        EXPECT_TRUE(keyToFocus(key, modifiers)) << "the key is the field's";
        // Closed and not opened again by the canvas, with the text kept and still selected.
        EXPECT_FALSE(canvas->editingField());
        ASSERT_TRUE(model->annotation(id));
        EXPECT_EQ(model->annotation(id)->text, QStringLiteral("note"));
        EXPECT_EQ(model->selectedAnnotationID(), id);
        EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == canvas.get(); }));
    }
}

TEST_F(CanvasInputTest, UndoWhileTypingCommitsFirstSoNothingTypedIsLost)
{
    // The menu's Undo reaches the canvas through the responder chain; the toolbar's calls the
    // view model directly. Both must find the typing finished first.
    const std::function<void()> undos[] = { [] { ResponderChain::send("performUndo"); }, [this] { model->undo(); } };
    for (const auto& undo : undos) {
        model->setTool(AnnotationTool::text);
        press(QPointF(40, 30));
        release(QPointF(40, 30));
        const QUuid first = last().id;
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == canvas->editingField(); }));
        type(QStringLiteral("abc"));
        undo();
        // The typed box was undone as a whole, visibly: it is gone and Redo brings it back whole.
        EXPECT_FALSE(canvas->editingField());
        EXPECT_FALSE(model->annotation(first));
        ASSERT_FALSE(model->redoStack().isEmpty());
        model->redo();
        ASSERT_TRUE(model->annotation(first));
        EXPECT_EQ(model->annotation(first)->text, QStringLiteral("abc"));

        // Typing again into a field on that box and ending with Return keeps it as well.
        canvas->beginTextEditing(first);
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == canvas->editingField(); }));
        canvas->editingField()->end(false);
        type(QStringLiteral("def"));
        EXPECT_TRUE(keyToFocus(Qt::Key_Return));
        EXPECT_EQ(model->annotation(first)->text, QStringLiteral("abcdef"));
        model->removeAnnotation(first);
    }
}
