/*
 * Tests EditorViewModel outside export: its starting state, tool changes, the undo history and
 * what it restores, and layer order, duplication and removal. It also covers step-marker
 * numbering, crops and canvas fitting, effect images and their cache, display texts, the unsaved
 * state and change signals. Each test builds a model over a 400 × 300 image filled with one
 * colour. FakeEditorCanvas records the redraws and fits the model asks for.
 */
#include "EditorFixture.h"
#include "FakeEditorCanvas.h"

#include "support/LogCapture.h"
#include "support/WaitFor.h"

#include "Editor/Pixelation.h"
#include "Editor/SystemColor.h"
#include "base/SystemLog.h"

#include <QSet>

namespace {

class EditorViewModelTest : public EditorFixture {
protected:
    EditorViewModelTest() { image.fill(QColor(40, 120, 200)); }

    static Annotation rectangle(QRectF rect)
    {
        Annotation a(AnnotationKind::rectangle);
        a.rect = rect;
        return a;
    }
    // A 64 × 64 marker centred vertically on midY with its left edge at minX: step(100, 50) covers
    // x 50 to 114 and y 68 to 132.
    static Annotation step(double midY, double minX, qint64 number = 1)
    {
        Annotation a(AnnotationKind::step);
        a.rect = QRectF(minX, midY - 32, 64, 64);
        a.stepNumber = number;
        return a;
    }
    static QList<QUuid> ids(const QList<Annotation>& list)
    {
        QList<QUuid> result;
        for (const Annotation& a : list)
            result << a.id;
        return result;
    }

    QImage image { 400, 300, QImage::Format_RGB32 };
};

} // namespace

TEST_F(EditorViewModelTest, NewEditorStartsWithDefaultsAndNothingToSave)
{
    // Every check runs once without and once with an automatic save.
    for (const std::optional<QUrl>& autoSaved :
        { std::optional<QUrl>(), std::optional(QUrl::fromLocalFile(path("a.png"))) }) {
        const auto model = makeModel(image, autoSaved);
        EXPECT_EQ(model->tool(), AnnotationTool::select);
        EXPECT_EQ(model->statusHint(), AnnotationTools::hint(AnnotationTool::select));
        EXPECT_EQ(model->drawingColor(), SystemColor::red());
        EXPECT_EQ(model->strokeWidth(), 4);
        EXPECT_EQ(model->fontSize(), 32);
        EXPECT_EQ(model->zoom(), 1);
        EXPECT_EQ(model->panOffset(), QSizeF(0, 0));
        EXPECT_TRUE(model->needsInitialFit());
        EXPECT_FALSE(model->cropRect());
        EXPECT_TRUE(model->undoStack().isEmpty());
        EXPECT_TRUE(model->redoStack().isEmpty());
        EXPECT_FALSE(model->selectedAnnotationID());
        EXPECT_EQ(model->documentSaved(), autoSaved.has_value());
        EXPECT_EQ(model->hasUnsavedChanges(), !autoSaved)
            << "closing an unedited editor asks only when it holds the only copy of the capture";
        EXPECT_EQ(model->imageSizeText(), QString::fromUtf8("400 \u00D7 300 px"));
    }
    // Two models over the same image still get different ids.
    EXPECT_NE(makeModel(image)->id(), makeModel(image)->id());
}

TEST_F(EditorViewModelTest, EveryToolAssignmentShowsItsHintAndLogs)
{
    LogCapture log;
    const auto model = makeModel(image);
    int changes = 0;
    QObject::connect(model.get(), &EditorViewModel::toolChanged, [&] { ++changes; });
    model->setTool(AnnotationTool::pen);
    // Setting the same tool twice logs both assignments but emits toolChanged only for the real
    // change.
    model->setTool(AnnotationTool::pen);
    EXPECT_EQ(model->statusHint(), AnnotationTools::hint(AnnotationTool::pen));
    EXPECT_EQ(log.lines, QStringList({ "[DBG-a4f2] tool changed to pen", "[DBG-a4f2] tool changed to pen" }));
    EXPECT_EQ(changes, 1);
}

TEST_F(EditorViewModelTest, HistoryKeeps150StepsAndNewStepsEndRedo)
{
    const auto model = makeModel(image);
    for (int i = 0; i < 151; ++i)
        model->add(rectangle(QRectF(i, i, 10, 10)));
    EXPECT_EQ(model->undoStack().size(), 150);
    while (!model->undoStack().isEmpty())
        model->undo();
    EXPECT_EQ(model->annotations().size(), 1) << "the empty first state is gone";
    EXPECT_EQ(model->redoStack().size(), 150);

    model->redo();
    model->redo();
    EXPECT_EQ(model->annotations().size(), 3);
    EXPECT_EQ(model->undoStack().size(), 2);
    // Clearing is a new step, so it ends redo. Undo then brings back the three annotations, and
    // redo clears them again.
    model->clearAnnotations();
    EXPECT_TRUE(model->redoStack().isEmpty());
    model->undo();
    EXPECT_EQ(model->annotations().size(), 3);
    model->redo();
    EXPECT_TRUE(model->annotations().isEmpty());
}

TEST_F(EditorViewModelTest, UndoRestoresCropAndAnnotationsButNotViewOrTool)
{
    FakeEditorCanvas canvas;
    const auto model = makeModel(image);
    model->setCanvas(&canvas);
    const Annotation kept = rectangle(QRectF(10, 10, 50, 50));
    model->add(kept);
    model->applyCrop(QRectF(20, 20, 200, 100));
    const Annotation added = rectangle(QRectF(30, 30, 50, 50));
    model->add(added);
    model->setZoom(3);
    model->setPanOffset(QSizeF(5, 6));
    model->setTool(AnnotationTool::arrow);
    // Adding an annotation selects it.
    EXPECT_EQ(model->selectedAnnotationID(), added.id);

    // Counted from here, so only redraws caused by the undo are checked: one per undo.
    const int redraws = canvas.redraws;
    model->undo();
    EXPECT_EQ(ids(model->annotations()), QList<QUuid>({ kept.id }));
    EXPECT_EQ(model->cropRect(), QRectF(20, 20, 200, 100));
    EXPECT_FALSE(model->selectedAnnotationID()) << "the selected annotation is gone";
    EXPECT_EQ(model->zoom(), 3);
    EXPECT_EQ(model->panOffset(), QSizeF(5, 6));
    EXPECT_EQ(model->tool(), AnnotationTool::arrow);
    EXPECT_EQ(canvas.redraws, redraws + 1);

    // The second undo removes the crop. kept still exists, so the selection made just before
    // survives.
    model->setSelectedAnnotationID(kept.id);
    model->undo();
    EXPECT_FALSE(model->cropRect());
    EXPECT_EQ(model->selectedAnnotationID(), kept.id) << "a selection that still exists stays";
}

TEST_F(EditorViewModelTest, MoveWithThreeDragEventsIsOneUndoStepAndUpdatesRecordNone)
{
    const auto model = makeModel(image, QUrl::fromLocalFile(path("auto.png")));
    Annotation unknown = rectangle(QRectF(0, 0, 10, 10));
    model->update(unknown);
    EXPECT_TRUE(model->documentSaved()) << "an update of no annotation changes nothing";
    EXPECT_TRUE(model->annotations().isEmpty());

    Annotation a = rectangle(QRectF(10, 10, 50, 50));
    model->add(a);
    // pushHistory records the state before a drag, and the updates that follow record nothing, so
    // the add plus pushHistory make two steps.
    model->pushHistory();
    for (int dx : { 5, 10, 15 }) {
        Annotation moved = a;
        moved.rect.translate(dx, 0);
        model->update(moved);
    }
    EXPECT_EQ(model->undoStack().size(), 2);
    // Each update replaces the rectangle rather than moving it further, so the last one wins: x =
    // 10 + 15 = 25.
    EXPECT_EQ(model->annotations().first().rect, QRectF(25, 10, 50, 50));
    EXPECT_EQ(model->selectedAnnotationID(), a.id);
    model->undo();
    // One undo goes back over all three updates to the state pushHistory recorded.
    EXPECT_EQ(model->annotations().first().rect, QRectF(10, 10, 50, 50));
}

TEST_F(EditorViewModelTest, LayerOrderAndDuplicate)
{
    const auto model = makeModel(image);
    const Annotation a = rectangle(QRectF(0, 0, 10, 10)), b = rectangle(QRectF(5, 5, 10, 10));
    Annotation marker = step(100, 40, 3);
    model->add(a);
    model->add(b);
    model->add(marker);

    // Already on top: still an undo step, nothing else.
    const auto before = model->undoStack().size();
    model->bringSelectedToFront();
    EXPECT_EQ(model->undoStack().size(), before + 1);
    EXPECT_EQ(ids(model->annotations()), QList<QUuid>({ a.id, b.id, marker.id }));
    // Sending to back moves the marker to index 0. Bringing to front returns it to the end, the
    // top of the drawing order.
    model->sendSelectedToBack();
    EXPECT_EQ(ids(model->annotations()), QList<QUuid>({ marker.id, a.id, b.id }));
    model->bringSelectedToFront();
    EXPECT_EQ(ids(model->annotations()), QList<QUuid>({ a.id, b.id, marker.id }));
    EXPECT_EQ(model->selectedAnnotationID(), marker.id);

    model->duplicateSelected();
    ASSERT_EQ(model->annotations().size(), 4);
    const Annotation copy = model->annotations().last();
    EXPECT_NE(copy.id, marker.id);
    EXPECT_EQ(copy.kind, AnnotationKind::step);
    EXPECT_EQ(copy.stepNumber, 3);
    EXPECT_EQ(copy.rect, marker.rect.translated(16, -16)) << "16 right, 16 lower";
    EXPECT_EQ(model->selectedAnnotationID(), copy.id);

    Annotation pen(AnnotationKind::pen);
    pen.points = { { 1, 2 }, { 3, 4 } };
    pen.startPoint = { 7, 8 };
    model->add(pen);
    model->duplicateSelected();
    // Adding the pen selected it, so it is the one duplicated. Every point moves by the same
    // offset: (1, 2) becomes (17, -14), and startPoint (7, 8) becomes (23, -8).
    EXPECT_EQ(model->annotations().last().points, QList<QPointF>({ { 17, -14 }, { 19, -12 } }));
    EXPECT_EQ(model->annotations().last().startPoint, QPointF(23, -8));

    // Nothing selected, or the selection names no annotation: no step.
    const auto steps = model->undoStack().size();
    model->setSelectedAnnotationID(QUuid::createUuid());
    model->bringSelectedToFront();
    model->sendSelectedToBack();
    model->duplicateSelected();
    model->setSelectedAnnotationID(std::nullopt);
    model->bringSelectedToFront();
    model->duplicateSelected();
    // None of the six calls adds a step.
    EXPECT_EQ(model->undoStack().size(), steps);
}

TEST_F(EditorViewModelTest, RemoveAndClear)
{
    const auto model = makeModel(image);
    const Annotation a = rectangle(QRectF(0, 0, 10, 10)), b = rectangle(QRectF(5, 5, 10, 10));
    model->add(a);
    model->add(b);
    model->removeAnnotation(QUuid::createUuid());
    EXPECT_EQ(model->undoStack().size(), 2) << "an unknown id records nothing";
    model->removeAnnotation(a.id);
    EXPECT_EQ(model->selectedAnnotationID(), b.id) << "another selection stays";
    model->removeAnnotation(b.id);
    EXPECT_FALSE(model->selectedAnnotationID());
    // Two additions and two removals give four steps.
    EXPECT_EQ(model->undoStack().size(), 4);

    model->undo();
    // The undo brings b back, and the crop set next must survive clearAnnotations.
    model->applyCrop(QRectF(10, 10, 100, 100));
    model->clearAnnotations();
    EXPECT_TRUE(model->annotations().isEmpty());
    EXPECT_FALSE(model->selectedAnnotationID());
    EXPECT_TRUE(model->cropRect()) << "clearing keeps the crop";
    const auto steps = model->undoStack().size();
    model->clearAnnotations();
    // Clearing an empty list records no step.
    EXPECT_EQ(model->undoStack().size(), steps);
}

TEST_F(EditorViewModelTest, StepNumbersCountMarkersAndRenumberReadsTopToBottomLeftToRight)
{
    const auto model = makeModel(image);
    const Annotation low = step(100, 50, 7), lowLeft = step(110, 10, 7), high = step(300, 90, 7);
    model->add(low);
    model->add(lowLeft);
    model->add(rectangle(QRectF(0, 0, 20, 20)));
    // Two markers exist and the rectangle does not count, so the next number is 3.
    EXPECT_EQ(model->nextStepNumber(), 3);
    model->add(high);
    // high, at the largest y, gets 1. lowLeft lies both higher and further left than low, so it
    // gets 2 under either reading order.
    model->renumberSteps();
    EXPECT_EQ(model->annotation(high.id)->stepNumber, 1);
    EXPECT_EQ(model->annotation(lowLeft.id)->stepNumber, 2);
    EXPECT_EQ(model->annotation(low.id)->stepNumber, 3);
    EXPECT_EQ(model->annotations()[0].id, low.id) << "drawing order is kept";

    model->removeAnnotation(lowLeft.id);
    // After the removal two markers remain, numbered 1 and 3.
    EXPECT_EQ(model->nextStepNumber(), 3) << "counts markers, not their numbers";

    const auto single = makeModel(image);
    single->add(step(50, 50, 4));
    const auto steps = single->undoStack().size();
    // A lone marker keeps its number 4, and the call records no step.
    single->renumberSteps();
    EXPECT_EQ(single->annotations().first().stepNumber, 4);
    EXPECT_EQ(single->undoStack().size(), steps);
}

TEST_F(EditorViewModelTest, RenumberingChainedRowsGivesEachMarkerOneNumber)
{
    // Each marker within 20 pixels of the next, the ends far apart: the rule is not transitive.
    const auto model = makeModel(image);
    // Rows 15 apart keep each marker within 20 of the next, while i * 37 % 300 scatters them left
    // and right. All 40 must still get the distinct numbers 1 to 40.
    for (int i = 0; i < 40; ++i)
        model->add(step(i * 15, (i * 37) % 300));
    model->renumberSteps();
    QSet<qint64> numbers;
    for (const Annotation& a : model->annotations())
        numbers.insert(a.stepNumber);
    EXPECT_EQ(numbers.size(), 40);
    EXPECT_EQ(*std::min_element(numbers.begin(), numbers.end()), 1);
    EXPECT_EQ(*std::max_element(numbers.begin(), numbers.end()), 40);
}

TEST_F(EditorViewModelTest, CropsAreAbsoluteClippedAndRefitTheCanvas)
{
    FakeEditorCanvas canvas;
    const auto model = makeModel(image);
    model->setCanvas(&canvas);
    model->setNeedsInitialFit(false);
    model->applyCrop(QRectF(100, 100, 200, 150));
    model->applyCrop(QRectF(150, 120, 50, 50));
    EXPECT_EQ(model->cropRect(), QRectF(150, 120, 50, 50)) << "the same absolute coordinates";
    // Each applyCrop fits the canvas again and sets needsInitialFit, even after it was cleared.
    EXPECT_EQ(canvas.fits, 2);
    EXPECT_TRUE(model->needsInitialFit());

    struct Case {
        const char* name;
        QRectF rect;
        bool recordsStep;
        std::optional<QRectF> crop;
    };
    // Under 8 on either side, a crop is refused without a step. One with no overlap on the 400 ×
    // 300 image records a step but leaves no crop. Others are clipped: x -50 to 50 becomes 0 to
    // 50, and y 250 to 350 becomes 250 to 300.
    const Case cases[] = {
        { "7.9 wide", QRectF(0, 0, 7.9, 100), false, std::nullopt },
        { "7.9 high", QRectF(0, 0, 100, 7.9), false, std::nullopt },
        { "wholly outside", QRectF(500, 500, 50, 50), true, std::nullopt },
        { "touching the edge", QRectF(400, 0, 50, 50), true, std::nullopt },
        { "partly outside", QRectF(-50, 250, 100, 100), true, QRectF(0, 250, 50, 50) },
        { "overlapping by 2 pixels", QRectF(398, 10, 30, 30), true, QRectF(398, 10, 2, 30) },
    };
    for (const Case& c : cases) {
        const auto fresh = makeModel(image);
        fresh->applyCrop(c.rect);
        EXPECT_EQ(fresh->undoStack().size(), c.recordsStep ? 1 : 0) << c.name;
        EXPECT_EQ(fresh->cropRect(), c.crop) << c.name;
    }

    // A canvas 10 points wide is not fitted now: resetCrop only sets needsInitialFit, so fits
    // stays at 2.
    canvas.bounds = QSizeF(10, 300);
    model->resetCrop();
    EXPECT_FALSE(model->cropRect());
    EXPECT_EQ(canvas.fits, 2) << "a canvas of 10 points fits at its next layout";
    EXPECT_TRUE(model->needsInitialFit());
    const auto steps = model->undoStack().size();
    // With no crop left, another reset records nothing.
    model->resetCrop();
    EXPECT_EQ(model->undoStack().size(), steps);
}

TEST_F(EditorViewModelTest, CanvasIsHeldWeakly)
{
    const auto model = makeModel(image);
    auto canvas = std::make_unique<FakeEditorCanvas>();
    model->setCanvas(canvas.get());
    EXPECT_EQ(model->canvas(), canvas.get());
    canvas.reset();
    // The model does not keep the canvas alive. Once it is destroyed, canvas() is null, and the
    // crop and undo after it must run without one.
    EXPECT_EQ(model->canvas(), nullptr);
    model->applyCrop(QRectF(0, 0, 100, 100));
    model->undo();
}

TEST_F(EditorViewModelTest, EffectImagesNeedMoreThanTwoPixelsOnTheImageAndAreCachedUntilStale)
{
    const auto model = makeModel(image);
    Annotation sliver(AnnotationKind::blur);
    // y -100 to 2 overlaps the image only in rows 0 to 2, two pixels, so there is no effect image.
    // A height of 103 gives three rows.
    sliver.rect = QRectF(10, -100, 50, 102);
    EXPECT_FALSE(model->effectImage(sliver)) << "2 pixels inside the image";
    sliver.rect = QRectF(10, -100, 50, 103);
    EXPECT_TRUE(model->effectImage(sliver));
    Annotation tiny(AnnotationKind::pixelate);
    // From 397 to 427, only three columns and three rows lie on the 400 × 300 image, and that is
    // the pixelated picture's size.
    tiny.rect = QRectF(397, 297, 30, 30);
    const std::optional<QImage> corner = model->effectImage(tiny);
    ASSERT_TRUE(corner);
    EXPECT_EQ(Pixelation::pictureSize(*corner), QSize(3, 3)) << "only the part on the image";
    Annotation outside(AnnotationKind::pixelate);
    outside.rect = QRectF(450, 10, 30, 30);
    EXPECT_FALSE(model->effectImage(outside));

    Annotation blur(AnnotationKind::blur);
    blur.rect = QRectF(50, 50, 100, 60);
    model->add(blur);
    // cacheKey identifies the QImage's data, so an equal key means the cached image was returned.
    const qint64 first = model->effectImage(blur)->cacheKey();
    EXPECT_EQ(model->effectImage(blur)->cacheKey(), first) << "computed once";
    Annotation moved = blur;
    moved.rect.translate(10, 0);
    model->update(moved);
    const qint64 second = model->effectImage(moved)->cacheKey();
    EXPECT_NE(second, first);
    // Assigning no crop when there was none still empties the cache, and so does pushHistory.
    model->setCropRect(std::nullopt);
    const qint64 third = model->effectImage(moved)->cacheKey();
    EXPECT_NE(third, second) << "every crop assignment empties the cache";
    model->pushHistory();
    EXPECT_NE(model->effectImage(moved)->cacheKey(), third);
}

TEST_F(EditorViewModelTest, TheCanvasGetsALargeEffectFromTheBackgroundAndNeverAStaleOne)
{
    // 1600 × 1600: more than the canvas waits for.
    QImage large(1600, 1600, QImage::Format_RGB32);
    large.fill(QColor(30, 120, 200));
    const auto model = makeModel(large);
    int ready = 0;
    QObject::connect(model.get(), &EditorViewModel::effectImageReady, [&] { ++ready; });
    // Taken once, the function still serves annotations added after it.
    const AnnotationRenderer::Effects canvasEffects = model->canvasEffects();
    Annotation small(AnnotationKind::pixelate);
    small.rect = QRectF(10, 10, 100, 60);
    model->add(small);
    EXPECT_TRUE(canvasEffects(small)) << "a small effect is made at once";

    Annotation blur(AnnotationKind::blur);
    blur.rect = QRectF(0, 0, 1600, 1600);
    model->add(blur);
    // The 1600 × 1600 blur is made in the background, and effectImageReady fires when it is done.
    EXPECT_FALSE(canvasEffects(blur)) << "the placeholder shows meanwhile";
    EXPECT_FALSE(canvasEffects(blur)) << "and the work is not started twice";
    ASSERT_TRUE(waitFor([&] { return ready == 1; }));
    const std::optional<QImage> made = canvasEffects(blur);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->cacheKey(), model->effectImage(blur)->cacheKey()) << "the export uses the same image";

    // Moved while its image is being made: that image is dropped and the new place asked for.
    Annotation moved = blur;
    moved.rect = QRectF(0, 0, 1600, 1400);
    // Moving to 1600 × 1400 makes the finished image stale and asks for the new rectangle.
    model->update(moved);
    EXPECT_FALSE(canvasEffects(moved));
    model->update(blur);
    // Moving back before that work ends: its result, behind the second ready signal, is for 1600 ×
    // 1400 and is dropped. The third signal brings the image for the restored rectangle.
    ASSERT_TRUE(waitFor([&] { return ready == 2; }));
    EXPECT_FALSE(canvasEffects(blur)) << "made for the rectangle it has left: not kept";
    ASSERT_TRUE(waitFor([&] { return ready == 3; }));
    const std::optional<QImage> remade = canvasEffects(blur);
    ASSERT_TRUE(remade);
    EXPECT_EQ(remade->size(), made->size());
}

TEST_F(EditorViewModelTest, EffectsFunctionGivesNothingOnceTheModelIsGone)
{
    auto model = makeModel(image);
    // The function keeps no model alive: after the reset it returns nothing instead of an image.
    const AnnotationRenderer::Effects effects = model->effects();
    Annotation blur(AnnotationKind::pixelate);
    blur.rect = QRectF(50, 50, 100, 60);
    EXPECT_TRUE(effects(blur));
    model.reset();
    EXPECT_FALSE(effects(blur));
}

TEST_F(EditorViewModelTest, SizeAndZoomTexts)
{
    const auto model = makeModel(image);
    // From x 0.5 to the image edge at 400 is 399.5, shown as 399. The height of 20.99 shows as 20.
    model->applyCrop(QRectF(0.5, 0, 1439.6, 20.99));
    // The crop is clipped to the 400 × 300 image; the fraction is dropped, not rounded.
    EXPECT_EQ(model->imageSizeText(), QString::fromUtf8("399 \u00D7 20 px"));
    // On a 2000 × 1000 image nothing is clipped, so 1439.6 and 500.5 only lose their fractions.
    const auto wide = makeModel(QImage(2000, 1000, QImage::Format_RGB32));
    wide->applyCrop(QRectF(10, 10, 1439.6, 500.5));
    EXPECT_EQ(wide->imageSizeText(), QString::fromUtf8("1439 \u00D7 500 px"));

    // The texts round to the nearest whole percent: 0.125 gives 13, 0.7549 gives 75, and 0.005
    // still shows 1%.
    const std::pair<double, const char*> zooms[] = { { 1, "100%" }, { 1.5, "150%" }, { 0.125, "13%" }, { 0.05, "5%" },
        { 8, "800%" }, { 0.005, "1%" }, { 0.7549, "75%" } };
    for (const auto& [zoom, text] : zooms) {
        model->setZoom(zoom);
        EXPECT_EQ(model->zoomPercentText(), text) << zoom;
    }
}

TEST_F(EditorViewModelTest, UnsavedChangesFollowEditsAndSaves)
{
    const auto model = makeModel(image, QUrl::fromLocalFile(path("auto.png")));
    // Zoom, tool and selection are view state and leave the document as it was.
    model->setZoom(2);
    model->setTool(AnnotationTool::pen);
    model->setSelectedAnnotationID(QUuid::createUuid());
    EXPECT_FALSE(model->hasUnsavedChanges()) << "view changes are no edits";
    model->add(rectangle(QRectF(1, 1, 20, 20)));
    EXPECT_TRUE(model->hasUnsavedChanges());
    model->undo();
    EXPECT_FALSE(model->hasUnsavedChanges()) << "back at the capture: nothing to lose";
    model->redo();
    EXPECT_TRUE(model->hasUnsavedChanges());
}

TEST_F(EditorViewModelTest, PublishedPropertiesAnnounceChanges)
{
    const auto model = makeModel(image);
    QStringList seen;
    const auto watch = [&](auto signal, const char* name) {
        // Each signal appends its name, so a test checks which signals an action emitted, not how
        // often.
        QObject::connect(model.get(), signal, [&seen, name] { seen << name; });
    };
    watch(&EditorViewModel::annotationsChanged, "annotations");
    watch(&EditorViewModel::selectedAnnotationIDChanged, "selection");
    watch(&EditorViewModel::undoStackChanged, "undo");
    watch(&EditorViewModel::redoStackChanged, "redo");
    watch(&EditorViewModel::cropRectChanged, "crop");
    watch(&EditorViewModel::documentSavedChanged, "saved");
    model->add(rectangle(QRectF(1, 1, 20, 20)));
    EXPECT_TRUE(seen.contains("annotations"));
    EXPECT_TRUE(seen.contains("selection"));
    EXPECT_TRUE(seen.contains("undo"));
    seen.clear();
    model->undo();
    EXPECT_TRUE(seen.contains("annotations"));
    EXPECT_TRUE(seen.contains("redo"));
    seen.clear();
    model->applyCrop(QRectF(0, 0, 50, 50));
    EXPECT_TRUE(seen.contains("crop"));

    int pins = 0;
    QObject::connect(model.get(), &EditorViewModel::pinOnTopChanged, [&] { ++pins; });
    // Setting true twice emits pinOnTopChanged once.
    model->setPinOnTop(true);
    model->setPinOnTop(true);
    EXPECT_EQ(pins, 1);
    // imageSizeText is readable through Qt's property system, and after the 50 × 50 crop it names
    // the crop's size.
    EXPECT_EQ(model->property("imageSizeText").toString(), QString::fromUtf8("50 \u00D7 50 px"));
}
