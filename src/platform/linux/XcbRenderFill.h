#pragma once

#include <QColor>
#include <QRegion>

#include <xcb/render.h>
#include <xcb/xcb.h>

// Fills done by the server: the overlay's dim, its clear holes and black where no picture is.
namespace XcbRenderFill {

// Fills `region` of `picture` with `colour` through the XRender operator `op`; nothing when
// the region is empty.
void fill(xcb_connection_t* c, uint8_t op, xcb_render_picture_t picture, const QColor& colour, const QRegion& region);

} // namespace XcbRenderFill
