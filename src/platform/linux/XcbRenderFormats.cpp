/*
 * Queries the server's picture formats once and caches two things from the reply. The first is the
 * direct 32-bit format with alpha above red above green above blue. The second is a map from every
 * visual of every screen to its format.
 */
#include "platform/linux/XcbRenderFormats.h"

#include "platform/linux/XcbConnection.h"

bool XcbRenderFormats::load(xcb_connection_t* c)
{
    // Later calls return the cached answer, even when the first query failed, so a failed query is
    // never sent again.
    if (m_loaded)
        return m_argb != XCB_NONE;
    m_loaded = true;
    XcbReply<xcb_render_query_pict_formats_reply_t> reply(
        xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr));
    if (!reply)
        return false;
    for (auto it = xcb_render_query_pict_formats_formats_iterator(reply.get()); it.rem;
         xcb_render_pictforminfo_next(&it)) {
        const xcb_render_pictforminfo_t& info = *it.data;
        const xcb_render_directformat_t& d = info.direct;
        // The green and blue masks are not compared; when several formats match, the last one
        // listed wins.
        if (info.type == XCB_RENDER_PICT_TYPE_DIRECT && info.depth == 32 && d.alpha_shift == 24 && d.red_shift == 16
            && d.green_shift == 8 && d.blue_shift == 0 && d.alpha_mask == 0xff && d.red_mask == 0xff)
            m_argb = info.id;
    }
    for (auto screens = xcb_render_query_pict_formats_screens_iterator(reply.get()); screens.rem;
         xcb_render_pictscreen_next(&screens)) {
        for (auto depths = xcb_render_pictscreen_depths_iterator(screens.data); depths.rem;
             xcb_render_pictdepth_next(&depths)) {
            for (auto visuals = xcb_render_pictdepth_visuals_iterator(depths.data); visuals.rem;
                 xcb_render_pictvisual_next(&visuals))
                m_visuals.insert(visuals.data->visual, visuals.data->format);
        }
    }
    return m_argb != XCB_NONE;
}
