/*
 * Runs a press and two drags through GestureGeometry for every annotation kind and checks the
 * resulting draft by its shape. Segments snap when Shift is held, paths keep every point, and
 * boxes span from the start point to the last point.
 */
#include "Editor/GestureGeometry.h"

#include <gtest/gtest.h>

TEST(GestureGeometry, DraftsFollowTheDragByTheirShape)
{
    const QPointF start(10, 10), end(100, 20);
    for (AnnotationKind kind : AnnotationKinds::allCases) {
        SCOPED_TRACE(AnnotationKinds::rawValue(kind).toStdString());
        Annotation draft(kind);
        GestureGeometry::startDraft(draft, start);
        EXPECT_FALSE(GestureGeometry::isValidDraft(draft)) << "a press alone draws nothing";
        GestureGeometry::dragDraft(draft, QPointF(50, 40), false);
        GestureGeometry::dragDraft(draft, end, true);
        EXPECT_TRUE(GestureGeometry::isValidDraft(draft));
        switch (AnnotationKinds::shape(kind)) {
        case AnnotationShape::segment:
            EXPECT_EQ(draft.startPoint, start);
            // The last drag moves (90, 10) from the start with Shift held. That is shallow enough
            // to snap level, so y stays 10.
            EXPECT_EQ(draft.endPoint, QPointF(100, 10)) << "Shift keeps a shallow line level";
            break;
        case AnnotationShape::path:
            EXPECT_EQ(draft.points, QList<QPointF>({ start, QPointF(50, 40), end })) << "a stroke is not snapped";
            break;
        case AnnotationShape::box:
            // Only the start and last points count for a box: (10, 10) to (100, 20) gives 90 × 10,
            // and the drag through (50, 40) leaves no trace.
            EXPECT_EQ(draft.rect, QRectF(10, 10, 90, 10));
            break;
        }
    }
}
