// draw.h: MoveTo and LineTo through a device context, inline: they are the
// hot path of a long drawing.  A line costs one handle lookup, a generation
// compare (the clip is cached until the window changes) and the rasteriser.
#pragma once

#include "core.h"
#include "handles.h"

namespace plat {

inline DC* dc_get(HDC hdc) { return handle_as<DC>(hdc, Kind::DC); }

// The clip of a context as it stands now.
inline const std::vector<Rect>& clip_of(DC* dc) {
    if (dc->gen != dc->win->gen) dc_reclip(dc);
    return dc->clip;
}

inline DWORD move_to(HDC hdc, int16_t x, int16_t y) {
    DC* dc = dc_get(hdc);
    if (!dc) return 0;
    DWORD old = static_cast<DWORD>(MAKELONG(dc->cur_x, dc->cur_y));
    dc->cur_x = x;
    dc->cur_y = y;
    return old;
}

inline BOOL line_to(HDC hdc, int16_t x, int16_t y) {
    DC* dc = dc_get(hdc);
    if (!dc) return FALSE;
    const std::vector<Rect>& clip = clip_of(dc);
    if (!dc->pen_null && !clip.empty())
        raster_line(dc->win->fb, dc->cur_x, dc->cur_y, x, y, dc->pen_color, clip.data(),
                    static_cast<int>(clip.size()));
    dc->cur_x = x;
    dc->cur_y = y;
    return TRUE;
}

}  // namespace plat
