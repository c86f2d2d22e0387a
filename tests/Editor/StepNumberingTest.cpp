/*
 * Checks how StepNumbering numbers step markers in reading order: rows from top to bottom, then
 * left to right within a row. Markers it cannot tell apart keep their order in the list, and other
 * kinds get no number. The helpers build 64-point square markers and read the numbers back in list
 * order, using 0 for none.
 */
#include "Editor/StepNumbering.h"

#include <gtest/gtest.h>

namespace {

// The marker's vertical middle is midY and its left edge is minX.
Annotation step(double midY, double minX)
{
    Annotation a(AnnotationKind::step);
    a.rect = QRectF(minX, midY - 32, 64, 64);
    return a;
}

QList<qint64> numbersInDrawingOrder(const QList<Annotation>& list)
{
    const QHash<QUuid, qint64> numbers = StepNumbering::readingOrderNumbers(list);
    QList<qint64> result;
    for (const Annotation& a : list)
        result << numbers.value(a.id, 0);
    return result;
}

} // namespace

TEST(StepNumbering, NumbersRowsTopDownThenLeftToRightAndSkipsOtherKinds)
{
    Annotation box(AnnotationKind::rectangle);
    box.rect = QRectF(0, 500, 64, 64);
    // Within 20 pixels vertically is one row, read left to right; farther apart, higher first.
    const QList<Annotation> list { step(100, 50), step(119, 10), box, step(300, 90), step(79, 30) };
    // In y-up coordinates, 300 is highest and comes first. 119 and 100 lie within 20 of each
    // other, so they share a row read left to right (x 10, then 50). 79 is more than 20 below both
    // and starts a new row. The box gets no number, and next is 4 markers + 1.
    EXPECT_EQ(numbersInDrawingOrder(list), QList<qint64>({ 3, 2, 0, 1, 4 }));
    EXPECT_EQ(StepNumbering::next(list), 5);
}

TEST(StepNumbering, MarkersTheOrderCannotTellApartKeepTheirDrawingOrder)
{
    const QList<Annotation> list { step(100, 40), step(300, 0), step(100, 40), step(100, 40) };
    // The three markers at (100, 40) are identical, so they keep their list order after the higher
    // one: 2, 3, 4.
    EXPECT_EQ(numbersInDrawingOrder(list), QList<qint64>({ 2, 1, 3, 4 }));
}

TEST(StepNumbering, FewerThanTwoMarkersAreLeftAlone)
{
    EXPECT_TRUE(StepNumbering::readingOrderNumbers({}).isEmpty());
    // A single marker gives an empty map, while next on an empty list still starts at 1.
    EXPECT_TRUE(StepNumbering::readingOrderNumbers({ step(10, 10) }).isEmpty());
    EXPECT_EQ(StepNumbering::next({}), 1);
}
