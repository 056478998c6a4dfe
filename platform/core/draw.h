// draw.h: MoveTo and LineTo through a device context by its handle, for
// their general paths; the quiet ones are inline in windows.h.  A line of a
// step inside the context's fast clip (emptied when its window changes)
// costs its pixel and the damage's widening; any other line goes to
// line_longer or line_other.
#pragma once

#include "core.h"
#include "handles.h"

namespace plat {

// The context behind hdc, or nullptr.  One test: a live context's slot always
// holds it, and telling the compiler so spares the drawing calls a second one.
inline DC* dc_get(HDC hdc) {
    const HandleSlot& s = g_handle_slots[hdc];
    if (s.kind != Kind::DC) return nullptr;
    if (!s.obj) __builtin_unreachable();
    return static_cast<DC*>(s.obj);
}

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

// The line from (x0, y0), the position before, to (x, y); TRUE.
inline BOOL line_from(DC* dc, int x0, int y0, int x, int y) {
    const FastClip& c = dc->fast;
    if (fast_inside(c, x0, y0)) {
        if (raster_line_step(c, x0, y0, x, y)) return TRUE;
        return line_longer(dc, x0, y0, x, y);
    }
    return line_other(dc, x0, y0, x, y);
}

inline BOOL line_to(HDC hdc, int16_t x, int16_t y) {
    DC* dc = dc_get(hdc);
    if (!dc) return FALSE;
    const int x0 = dc->cur_x, y0 = dc->cur_y;
    dc->cur_x = x;
    dc->cur_y = y;
    return line_from(dc, x0, y0, x, y);
}

}  // namespace plat
