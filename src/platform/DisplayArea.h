#pragma once

#include "platform/DisplayRecord.h"
#include "platform/ScreenInfo.h"
#include "platform/ShareableContent.h"

#include <QRectF>
#include <QSizeF>

// Which display of the shareable content a screen is, and where an area of global points
// (origin at the primary screen's bottom-left, y up) falls on that display (origin at its
// top-left, y down): every capture of a display or a part of it targets it this way.
namespace DisplayArea {

// The content's record of `screen`'s display; nullptr when the screen has no display id or
// the content no longer lists it.
const DisplayRecord* record(const ShareableContent& content, const ScreenInfo& screen);
// `area` in the display's own points.
QRectF pointRect(const QRectF& area, const ScreenInfo& screen);
// `area` in pixels of a picture of the whole display.
QRectF pixelRect(const QRectF& area, const ScreenInfo& screen);
// A picture of the whole display, in pixels.
QSizeF pixelSize(const ScreenInfo& screen);

} // namespace DisplayArea
