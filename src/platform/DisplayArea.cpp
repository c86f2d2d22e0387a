/*
 * Finds a screen's display record by id, and maps global-point areas into that display's top-left
 * points and pixels.
 */
#include "platform/DisplayArea.h"

namespace DisplayArea {

const DisplayRecord* record(const ShareableContent& content, const ScreenInfo& screen)
{
    // A screen without a display id matches no record.
    if (!screen.displayID)
        return nullptr;
    for (const DisplayRecord& display : content.displays) {
        if (display.displayID == *screen.displayID)
            return &display;
    }
    return nullptr;
}

QRectF pointRect(const QRectF& area, const ScreenInfo& screen)
{
    const QRectF& frame = screen.frame;
    // Example: with a frame of y=0 h=1080 and an area of y=800 h=100, the area's bottom is 900, so
    // its top on the display is 180.
    return QRectF(area.left() - frame.left(), frame.bottom() - area.bottom(), area.width(), area.height());
}

QRectF pixelRect(const QRectF& area, const ScreenInfo& screen)
{
    const QRectF points = pointRect(area, screen);
    // Every edge is scaled by the backing factor; at 2, a 100-point width becomes 200 pixels.
    const double k = screen.backingScaleFactor;
    return QRectF(points.left() * k, points.top() * k, points.width() * k, points.height() * k);
}

QSizeF pixelSize(const ScreenInfo& screen)
{
    return screen.frame.size() * screen.backingScaleFactor;
}

} // namespace DisplayArea
