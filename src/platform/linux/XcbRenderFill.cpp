/*
 * Turns a QColor and a QRegion into one XRender FillRectangles request, converting the colour to
 * premultiplied sixteen-bit channels and the region to its list of rectangles.
 */
#include "platform/linux/XcbRenderFill.h"

#include <QRect>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

xcb_render_color_t renderColour(const QColor& colour)
{
    // Premultiplied, sixteen bits a channel.
    const double a = colour.alphaF();
    // Clamping pins out-of-range values to 0 or 0xffff; e.g. red 1.0 at alpha 0.5 gives lround(0.5
    // * 65535) = 32768.
    const auto channel = [](double v) { return uint16_t(std::lround(std::clamp(v, 0.0, 1.0) * 0xffff)); };
    return xcb_render_color_t { channel(colour.redF() * a), channel(colour.greenF() * a), channel(colour.blueF() * a),
        channel(a) };
}

std::vector<xcb_rectangle_t> rectanglesOf(const QRegion& region)
{
    std::vector<xcb_rectangle_t> rects;
    for (const QRect& r : region)
        rects.push_back(xcb_rectangle_t { int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height()) });
    return rects;
}

} // namespace

void XcbRenderFill::fill(
    xcb_connection_t* c, uint8_t op, xcb_render_picture_t picture, const QColor& colour, const QRegion& region)
{
    // An empty region sends no request at all.
    if (region.isEmpty())
        return;
    const std::vector<xcb_rectangle_t> rects = rectanglesOf(region);
    xcb_render_fill_rectangles(c, op, picture, renderColour(colour), uint32_t(rects.size()), rects.data());
}
