/*
 * Tests the annotation tool and kind enumerations and the Annotation model. The enumeration checks
 * cover raw names, hints, the mapping from tool to kind and exact-match parsing. The model checks
 * cover defaults, bounding boxes by kind, and how resize maps points and scales widths.
 */
#include "Editor/Annotation.h"
#include "Editor/AnnotationTool.h"
#include "Editor/SystemColor.h"

#include <gtest/gtest.h>

namespace {

// Compares field by field with EXPECT_DOUBLE_EQ, so tiny rounding differences still pass.
void expectRect(const QRectF& actual, const QRectF& expected)
{
    EXPECT_DOUBLE_EQ(actual.x(), expected.x());
    EXPECT_DOUBLE_EQ(actual.y(), expected.y());
    EXPECT_DOUBLE_EQ(actual.width(), expected.width());
    EXPECT_DOUBLE_EQ(actual.height(), expected.height());
}

Annotation line(QPointF start, QPointF end, double width, AnnotationKind kind = AnnotationKind::line)
{
    Annotation a(kind);
    a.startPoint = start;
    a.endPoint = end;
    a.lineWidth = width;
    return a;
}

} // namespace

TEST(AnnotationTool, CasesRawValuesKindsAndHintsInOrder)
{
    QStringList names;
    // Order matters: the list must follow allCases exactly.
    for (AnnotationTool tool : AnnotationTools::allCases)
        names << AnnotationTools::rawValue(tool);
    EXPECT_EQ(names,
        QStringList(
            { "select", "crop", "pan", "text", "step", "rectangle", "line", "arrow", "pen", "blur", "pixelate" }));
    EXPECT_EQ(AnnotationTools::hint(AnnotationTool::select),
        QString::fromUtf8("Select tool: click an object to select it, drag to move, drag a corner or edge to resize "
                          "\u2022 Delete removes it \u2022 double-click text to edit"));
    EXPECT_EQ(AnnotationTools::hint(AnnotationTool::pan),
        QString::fromUtf8("Pan tool: drag to pan (useful when zoomed in) \u2022 scroll or pinch zooms with any tool"));
    EXPECT_EQ(AnnotationTools::hint(AnnotationTool::pixelate),
        "Pixelate tool: drag over the area you want to hide behind large pixels");
    EXPECT_EQ(AnnotationTools::hint(AnnotationTool::crop),
        "Crop tool: drag over the area you want, then press Return to crop (Esc cancels)");
    // Tools that draw nothing map to no kind.
    for (AnnotationTool tool : { AnnotationTool::select, AnnotationTool::crop, AnnotationTool::pan })
        EXPECT_FALSE(AnnotationTools::kind(tool));
    // Every drawing tool makes the kind of its own name.
    for (AnnotationTool tool : AnnotationTools::allCases) {
        if (const auto kind = AnnotationTools::kind(tool)) {
            EXPECT_EQ(AnnotationKinds::rawValue(*kind), AnnotationTools::rawValue(tool));
        }
    }
}

TEST(AnnotationTool, OnlyExactRawValuesNameToolsAndKinds)
{
    for (AnnotationTool tool : AnnotationTools::allCases)
        EXPECT_EQ(AnnotationTools::fromRawValue(AnnotationTools::rawValue(tool)), tool);
    for (AnnotationKind kind : AnnotationKinds::allCases)
        EXPECT_EQ(AnnotationKinds::fromRawValue(AnnotationKinds::rawValue(kind)), kind);
    // Matching is exact: case, spelling, surrounding spaces and the empty string all fail.
    for (const char* wrong : { "Select", "selct", "", " pen", "PIXELATE" })
        EXPECT_FALSE(AnnotationTools::fromRawValue(wrong)) << wrong;
    for (const char* wrong : { "Arrow", "arow", "", "select", "rectangle " })
        EXPECT_FALSE(AnnotationKinds::fromRawValue(wrong)) << wrong;
}

TEST(Annotation, NewAnnotationHasDefaultsAndFreshId)
{
    const Annotation a(AnnotationKind::text), b(AnnotationKind::text);
    EXPECT_NE(a.id, b.id);
    EXPECT_FALSE(a.id.isNull());
    EXPECT_EQ(a.color, SystemColor::red());
    EXPECT_EQ(a.lineWidth, 4);
    EXPECT_EQ(a.fontSize, 32);
    EXPECT_EQ(a.stepNumber, 1);
    EXPECT_TRUE(a.text.isEmpty());
    EXPECT_TRUE(a.points.isEmpty());
}

TEST(Annotation, BoundingBoxByKind)
{
    // The box grows by the whole line width on each side. From (10,20) to (110,20) at width 4, x
    // runs from 10 − 4 = 6 over 100 + 8 = 108 and y from 16 over 8.
    expectRect(line({ 10, 20 }, { 110, 20 }, 4).boundingBox(), { 6, 16, 108, 8 });
    // Reversed points give the same box; an arrow is boxed like a line.
    expectRect(line({ 110, 70 }, { 10, 20 }, 2, AnnotationKind::arrow).boundingBox(), { 8, 18, 104, 54 });

    Annotation pen(AnnotationKind::pen);
    pen.lineWidth = 3;
    // A pen without points gives a zero box. With points, x spans 20–80 and y spans 40–90, each
    // widened by 3, giving (17, 37, 66, 56).
    expectRect(pen.boundingBox(), { 0, 0, 0, 0 });
    pen.points = { { 50, 40 }, { 20, 90 }, { 80, 60 } };
    expectRect(pen.boundingBox(), { 17, 37, 66, 56 });

    // These kinds are boxed by rect alone; startPoint is ignored.
    for (AnnotationKind kind : { AnnotationKind::rectangle, AnnotationKind::text, AnnotationKind::step,
             AnnotationKind::blur, AnnotationKind::pixelate }) {
        Annotation a(kind);
        a.rect = QRectF(5, 6, 70, 80);
        a.startPoint = { 500, 500 };
        expectRect(a.boundingBox(), a.rect);
    }
}

TEST(Annotation, ResizeMapsEveryPointLinearlyAndScalesWidthsByTheSmallerFactor)
{
    Annotation rectangle(AnnotationKind::rectangle);
    rectangle.rect = QRectF(100, 100, 100, 50);
    rectangle.startPoint = { 100, 100 };
    rectangle.endPoint = { 150, 125 };
    rectangle.points = { { 200, 150 } };
    // Scaling from (100,100,100,50) to (0,10,200,50) doubles x and keeps y. The end point
    // (150,125) goes to (0 + 50·2, 10 + 25) = (100, 35), and the point (200,150) goes to (200,
    // 60).
    rectangle.resize(QRectF(0, 10, 200, 50));
    expectRect(rectangle.rect, { 0, 10, 200, 50 });
    // x distances from the box double, y distances stay; k = 1 keeps the widths.
    EXPECT_EQ(rectangle.startPoint, QPointF(0, 10));
    EXPECT_EQ(rectangle.endPoint, QPointF(100, 35));
    EXPECT_EQ(rectangle.points.first(), QPointF(200, 60));
    EXPECT_EQ(rectangle.lineWidth, 4);
    EXPECT_EQ(rectangle.fontSize, 32);

    Annotation text(AnnotationKind::text);
    text.rect = QRectF(0, 0, 100, 100);
    // Both factors are 0.1, so 4 × 0.1 and 32 × 0.1 fall below their floors.
    text.resize(QRectF(0, 0, 10, 10));
    EXPECT_EQ(text.lineWidth, 1) << "4 × 0.1 is raised to 1";
    EXPECT_EQ(text.fontSize, 8) << "32 × 0.1 is raised to 8";

    // A line's points are mapped relative to its outset box, so its new box is the target again.
    Annotation stretched = line({ 10, 20 }, { 110, 20 }, 4);
    // The outset box (6,16,108,8) becomes 216 wide, so x doubles from 6. Start x 10 goes to 6 +
    // 4·2 = 14, end x 110 goes to 6 + 104·2 = 214, and y is unchanged.
    stretched.resize(QRectF(6, 16, 216, 8));
    EXPECT_EQ(stretched.startPoint, QPointF(14, 20));
    EXPECT_EQ(stretched.endPoint, QPointF(214, 20));
    EXPECT_EQ(stretched.lineWidth, 4);
}

TEST(Annotation, ResizeIgnoresSmallTargetsAndDegenerateBoxes)
{
    struct Case {
        const char* name;
        QRectF target;
        bool applied;
    };
    // A target of at least 8 in both width and height is applied; anything smaller leaves the rect
    // as it was.
    const Case cases[] = {
        { "narrower than 8", QRectF(0, 0, 7.9, 100), false },
        { "lower than 8", QRectF(0, 0, 100, 7.99), false },
        { "exactly 8 × 8", QRectF(3, 4, 8, 8), true },
    };
    for (const Case& c : cases) {
        Annotation a(AnnotationKind::rectangle);
        a.rect = QRectF(0, 0, 100, 100);
        a.resize(c.target);
        EXPECT_EQ(a.rect == c.target, c.applied) << c.name;
        EXPECT_EQ(a.rect == QRectF(0, 0, 100, 100), !c.applied) << c.name;
    }

    // A pen with no points has an empty rect, and resize changes neither the rect nor the width.
    Annotation empty(AnnotationKind::pen);
    empty.resize(QRectF(0, 0, 50, 50));
    EXPECT_EQ(empty.rect, QRectF());
    EXPECT_EQ(empty.lineWidth, 4);

    Annotation flat(AnnotationKind::rectangle);
    flat.rect = QRectF(10, 10, 100, 0.001);
    flat.resize(QRectF(0, 0, 50, 50));
    EXPECT_EQ(flat.rect, QRectF(10, 10, 100, 0.001)) << "a box not taller than 0.001 cannot be scaled";
}
