/*
 * Checks DisplayArea, which finds a screen's display record by its id and measures an area, given
 * in a global frame whose y grows upward, down from the display's top-left in points and in pixels
 * scaled by the backing factor.
 */
#include "platform/DisplayArea.h"

#include <gtest/gtest.h>

namespace {

ScreenInfo screenOf(std::optional<quint32> id, QRectF frame, double scale)
{
    ScreenInfo screen;
    screen.displayID = id;
    screen.frame = frame;
    screen.backingScaleFactor = scale;
    return screen;
}

// Frames here are chosen to mislead: a matching id with a wrong frame still finds its record,
// while a matching frame with an unknown or absent id finds none.
TEST(DisplayArea, AScreenFindsItsDisplayByIdOnly)
{
    ShareableContent content;
    content.displays = { DisplayRecord { 3, QRectF(0, 0, 800, 600), 800, 600 },
        DisplayRecord { 7, QRectF(800, 0, 1024, 768), 1024, 768 } };
    const DisplayRecord* second = DisplayArea::record(content, screenOf(7, QRectF(0, 0, 1, 1), 1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second, &content.displays[1]);
    EXPECT_EQ(DisplayArea::record(content, screenOf(9, QRectF(800, 0, 1024, 768), 1)), nullptr) << "gone";
    EXPECT_EQ(DisplayArea::record(content, screenOf(std::nullopt, QRectF(0, 0, 800, 600), 1)), nullptr);
}

TEST(DisplayArea, AnAreaIsMeasuredFromTheDisplaysTopLeftInPointsAndPixels)
{
    struct Case {
        const char* name;
        ScreenInfo screen;
        QRectF area;
        QRectF points;
        QRectF pixels;
    };
    // Worked with the second case: frame (1440, -300, 1280, 1024) and area (1500, 600, 40, 20)
    // give x = 1500 - 1440 = 60 and y = (-300 + 1024) - (600 + 20) = 104. At scale 1 pixels equal
    // points, while the primary at scale 2 doubles (100, 400, 400, 300).
    const Case cases[] = {
        { "primary", screenOf(1, QRectF(0, 0, 1440, 900), 2), QRectF(100, 200, 400, 300), QRectF(100, 400, 400, 300),
            QRectF(200, 800, 800, 600) },
        { "right of the primary, lower", screenOf(2, QRectF(1440, -300, 1280, 1024), 1), QRectF(1500, 600, 40, 20),
            QRectF(60, 104, 40, 20), QRectF(60, 104, 40, 20) },
        { "the whole screen", screenOf(3, QRectF(-800, 0, 800, 600), 1.5), QRectF(-800, 0, 800, 600),
            QRectF(0, 0, 800, 600), QRectF(0, 0, 1200, 900) },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DisplayArea::pointRect(c.area, c.screen), c.points) << c.name;
        EXPECT_EQ(DisplayArea::pixelRect(c.area, c.screen), c.pixels) << c.name;
    }
    EXPECT_EQ(DisplayArea::pixelSize(screenOf(1, QRectF(0, 0, 1440, 900), 2)), QSizeF(2880, 1800));
}

} // namespace
