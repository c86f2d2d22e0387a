#include "platform/linux/XcbFrameGrabber.h"

#include <gtest/gtest.h>

#include <ostream>

// Readable failures: gtest would print the bytes.
void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.x() << "," << r.y() << " " << r.width() << "×" << r.height();
}

namespace {

struct AreaCase {
    const char* name;
    QRect monitorPixels;
    QRectF displayPoints; // the record's frame, as the capture layer reports it
    std::optional<QRectF> sourceRect;
    QRect expected;
};

} // namespace

// A display's frame and a source rectangle are points; the grab needs root pixels. On a
// monitor of scale 1 the two agree, which hides a mix-up; the scaled cases do not.
TEST(XcbFrameGrabberArea, PointsBecomeRootPixelsAtTheMonitorsScale)
{
    const AreaCase cases[] = {
        { "whole display at scale 1", { 0, 0, 1920, 1080 }, { 0, 0, 1920, 1080 }, std::nullopt, { 0, 0, 1920, 1080 } },
        { "whole display at scale 2, right of the primary", { 1920, 0, 3840, 2160 }, { 1920, 0, 1920, 1080 },
            std::nullopt, { 1920, 0, 3840, 2160 } },
        { "source rectangle at scale 2", { 1920, 0, 3840, 2160 }, { 1920, 0, 1920, 1080 }, QRectF(100, 50, 300, 200),
            { 2120, 100, 600, 400 } },
        { "fractional points at scale 1.5 cover whole pixels", { 0, 0, 2880, 1620 }, { 0, 0, 1920, 1080 },
            QRectF(10.5, 20.25, 300.7, 200.2), { 15, 30, 452, 301 } },
        { "a rectangle past the edge is cut at the monitor", { 0, 0, 1920, 1080 }, { 0, 0, 1920, 1080 },
            QRectF(1800, 1000, 400, 400), { 1800, 1000, 120, 80 } },
        { "a record without a frame counts as scale 1", { 0, 0, 1280, 720 }, {}, QRectF(10, 10, 100, 100),
            { 10, 10, 100, 100 } },
    };
    for (const AreaCase& c : cases) {
        const XcbMonitor monitor { 7, QStringLiteral("M"), c.monitorPixels, true };
        DisplayRecord display { 7, c.displayPoints, int(c.displayPoints.width()), int(c.displayPoints.height()) };
        EXPECT_EQ(XcbFrameGrabber::displayArea(monitor, display, c.sourceRect), c.expected) << c.name;
    }
}
