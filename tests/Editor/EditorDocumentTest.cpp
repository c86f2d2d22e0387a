/*
 * Checks what EditorDocument's operations return and which signals they emit. An operation that
 * does not apply must return false and leave the annotations, undo stack, saved flag and signals
 * untouched. A crop's result tells whether the visible area changed. Undo and redo emit a signal
 * only for the parts they actually change. Announcements records the names of the emitted signals
 * in order, so each test can compare the exact sequence.
 */
#include "Editor/EditorDocument.h"

#include <QColor>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

Annotation rectangle(QRectF rect)
{
    Annotation a(AnnotationKind::rectangle);
    a.rect = rect;
    return a;
}

// A 64 × 64 marker whose vertical centre is midY and whose left edge is minX; step(100, 40, 4)
// gives (40, 68, 64, 64).
Annotation step(double midY, double minX, qint64 number)
{
    Annotation a(AnnotationKind::step);
    a.rect = QRectF(minX, midY - 32, 64, 64);
    a.stepNumber = number;
    return a;
}

// Every announcement of a document, in order.
class Announcements {
public:
    explicit Announcements(EditorDocument& document)
    {
        // Every signal is connected to append its name, so the list keeps both which signals were
        // emitted and their order.
        const auto watch = [&](void (EditorDocument::*signal)(), const char* name) {
            QObject::connect(&document, signal, [this, name] { m_seen << QString::fromLatin1(name); });
        };
        watch(&EditorDocument::annotationsChanged, "annotations");
        watch(&EditorDocument::cropRectChanged, "crop");
        watch(&EditorDocument::undoStackChanged, "undo");
        watch(&EditorDocument::redoStackChanged, "redo");
        watch(&EditorDocument::savedChanged, "saved");
    }
    // Returning the list and emptying it lets each check see only what happened since the previous
    // take.
    QStringList take() { return std::exchange(m_seen, {}); }

private:
    QStringList m_seen;
};

class EditorDocumentTest : public ::testing::Test {
protected:
    EditorDocumentTest() { image.fill(QColor(40, 120, 200)); }

    QImage image { 400, 300, QImage::Format_RGB32 };
};

} // namespace

// The view model moves the selection and refits the canvas only on what these results say; an
// operation that does not apply must leave everything, its observers included, alone.
TEST_F(EditorDocumentTest, OperationsThatDoNotApplySaySoAndChangeNothing)
{
    const Annotation only = step(100, 40, 4);
    const QUuid unknown = QUuid::createUuid();
    struct Case {
        const char* name;
        std::function<bool(EditorDocument&)> run;
    };
    const Case cases[] = {
        { "update of an unknown id",
            [&](EditorDocument& d) {
                // This annotation is never added, so its fresh id is unknown to d.
                Annotation other = rectangle(QRectF(0, 0, 10, 10));
                d.update(other);
                return false;
            } },
        { "removal of an unknown id", [&](EditorDocument& d) { return d.removeAnnotation(unknown); } },
        { "unknown id to the front", [&](EditorDocument& d) { return d.bringToFront(unknown); } },
        { "unknown id to the back", [&](EditorDocument& d) { return d.sendToBack(unknown); } },
        { "duplicate of an unknown id", [&](EditorDocument& d) { return d.duplicate(unknown).has_value(); } },
        { "renumbering one marker",
            [&](EditorDocument& d) {
                // Renumbering has no result to check, so the case relies on the checks below: no
                // signals, and the single marker still numbered 4.
                d.renumberSteps();
                return false;
            } },
        { "crop 7.9 wide", [&](EditorDocument& d) { return d.applyCrop(QRectF(0, 0, 7.9, 100)); } },
        { "reset without a crop", [&](EditorDocument& d) { return d.resetCrop(); } },
        { "redo with nothing to redo", [&](EditorDocument& d) { return d.redo(); } },
    };
    for (const Case& c : cases) {
        // Each case gets a fresh document with one added step and the saved flag set before any
        // signals are watched, so any change is traceable to the case.
        EditorDocument document(image, true);
        document.add(only);
        document.setSaved(true);
        Announcements seen(document);
        EXPECT_FALSE(c.run(document)) << c.name;
        EXPECT_EQ(seen.take(), QStringList()) << c.name;
        EXPECT_EQ(document.undoStack().size(), 1) << c.name;
        EXPECT_EQ(document.annotations().size(), 1) << c.name;
        EXPECT_EQ(document.annotations().first().stepNumber, 4) << c.name;
        EXPECT_TRUE(document.isSaved()) << c.name;
    }

    // A document with no annotations and no history has nothing to clear or undo.
    EditorDocument empty(image, false);
    Announcements seen(empty);
    EXPECT_FALSE(empty.clearAnnotations());
    EXPECT_FALSE(empty.undo());
    EXPECT_EQ(seen.take(), QStringList());
}

TEST_F(EditorDocumentTest, CropResultsTellWhetherTheVisibleAreaChanged)
{
    EditorDocument document(image, true);
    Announcements seen(document);
    // The result is false, yet the step is recorded and the saved flag changes.
    EXPECT_FALSE(document.applyCrop(QRectF(500, 500, 50, 50))) << "misses the image";
    EXPECT_EQ(seen.take(), QStringList({ "saved", "undo" })) << "the step is recorded all the same";
    EXPECT_FALSE(document.cropRect());

    EXPECT_TRUE(document.applyCrop(QRectF(-50, 250, 100, 100)));
    // (−50, 250, 100, 100) clipped to the 400 × 300 image leaves x 0 to 50 and y 250 to 300.
    EXPECT_EQ(document.cropRect(), QRectF(0, 250, 50, 50));
    EXPECT_EQ(document.visibleRect(), QRectF(0, 250, 50, 50));
    EXPECT_EQ(seen.take(), QStringList({ "undo", "crop" }));

    EXPECT_TRUE(document.resetCrop());
    EXPECT_EQ(document.visibleRect(), QRectF(0, 0, 400, 300));
    // Three steps: the missed crop, the applied crop and the reset.
    EXPECT_EQ(document.undoStack().size(), 3);
}

TEST_F(EditorDocumentTest, DuplicateGivesTheCopysIdAndUndoRestoresAnnouncingEachPart)
{
    EditorDocument document(image, true);
    const Annotation original = rectangle(QRectF(10, 10, 40, 40));
    document.add(original);
    document.applyCrop(QRectF(0, 0, 200, 200));
    const std::optional<QUuid> copy = document.duplicate(original.id);
    ASSERT_TRUE(copy);
    EXPECT_NE(*copy, original.id);
    EXPECT_EQ(document.annotations().last().id, *copy);
    // The copy is the original shifted by (16, −16).
    EXPECT_EQ(document.annotation(*copy)->rect, QRectF(26, -6, 40, 40));

    document.setSaved(true);
    Announcements seen(document);
    // Undoing the duplicate removes the copy and clears the saved flag, and the crop is left
    // alone.
    EXPECT_TRUE(document.undo());
    EXPECT_EQ(seen.take(), QStringList({ "undo", "redo", "annotations", "saved" }))
        << "the crop did not change, so it is not announced";
    EXPECT_FALSE(document.annotation(*copy));
    EXPECT_FALSE(document.isSaved());
    EXPECT_TRUE(document.undo());
    // Undoing the crop step announces the crop before the annotations.
    EXPECT_EQ(seen.take(), QStringList({ "undo", "redo", "crop", "annotations" }));
    EXPECT_FALSE(document.cropRect());
    EXPECT_TRUE(document.redo());
    EXPECT_EQ(document.cropRect(), QRectF(0, 0, 200, 200));
    // The duplicate step is still waiting to be redone.
    EXPECT_EQ(document.redoStack().size(), 1);
}
