// gdi.cpp: stock objects, the standard icon and cursor, TextOut and the
// background fill (MoveTo and LineTo are inline, in draw.h).
#include "core.h"
#include "draw.h"
#include "handles.h"
#include "pace.h"
#include "text.h"

namespace plat {

namespace {

struct StockObject {
    uint32_t color;
    bool null;
};

// Stock objects by GetStockObject number; kind Free where there is none.
struct StockRow {
    Kind kind;
    StockObject obj;
};
// A row's index is its GetStockObject number, so rows must keep their order. The rows marked Free
// (9, 15 and 17) hold numbers without an object, for which gdi_init stores the handle 0.
StockRow g_stock_rows[18] = {
    {Kind::Brush, {0xFFFFFF, false}},  // WHITE_BRUSH
    {Kind::Brush, {0xC0C0C0, false}},  // LTGRAY_BRUSH
    {Kind::Brush, {0x808080, false}},  // GRAY_BRUSH
    {Kind::Brush, {0x404040, false}},  // DKGRAY_BRUSH
    {Kind::Brush, {0x000000, false}},  // BLACK_BRUSH
    {Kind::Brush, {0, true}},          // NULL_BRUSH
    {Kind::Pen, {0xFFFFFF, false}},    // WHITE_PEN
    {Kind::Pen, {0x000000, false}},    // BLACK_PEN
    {Kind::Pen, {0, true}},            // NULL_PEN
    {Kind::Free, {0, true}},
    {Kind::Font, {0, false}},          // OEM_FIXED_FONT
    {Kind::Font, {0, false}},          // ANSI_FIXED_FONT
    {Kind::Font, {0, false}},          // ANSI_VAR_FONT
    {Kind::Font, {0, false}},          // SYSTEM_FONT
    {Kind::Font, {0, false}},          // DEVICE_DEFAULT_FONT
    {Kind::Free, {0, true}},
    {Kind::Font, {0, false}},          // SYSTEM_FIXED_FONT
    {Kind::Free, {0, true}},
};

struct StockIcon {
    int id;
};
StockIcon g_icons[5] = {{32512}, {32513}, {32514}, {32515}, {32516}};
StockIcon g_cursors[5] = {{32512}, {32513}, {32514}, {32515}, {32516}};

// A name below 0x10000 is a resource number carried in the pointer itself. A real string gives -1,
// which fails the range check of both loaders.
int resource_number(LPCSTR name) {
    uintptr_t v = reinterpret_cast<uintptr_t>(name);
    return v < 0x10000 ? static_cast<int>(v) : -1;
}

}  // namespace

// The handles point into the static tables above, so no object here is ever owned or freed. After
// handles_reset the stored handles no longer resolve until this runs again.
void gdi_init() {
    Desktop& d = desk();
    for (int i = 0; i < 18; ++i)
        d.stock[i] = g_stock_rows[i].kind == Kind::Free ? 0 : handle_alloc(g_stock_rows[i].kind, &g_stock_rows[i].obj);
    for (int i = 0; i < 5; ++i) d.icons[i] = handle_alloc(Kind::Icon, &g_icons[i]);
    for (int i = 0; i < 5; ++i) d.cursors[i] = handle_alloc(Kind::Cursor, &g_cursors[i]);
}

HGDIOBJ stock_object(int16_t i) { return i >= 0 && i < 18 ? desk().stock[i] : 0; }

// A stale handle, or one of another kind, reads as a null brush. Test is_null before using the
// colour, since 0 is also the colour of BLACK_BRUSH.
uint32_t brush_color(HBRUSH h, bool* is_null) {
    auto* b = handle_as<StockObject>(h, Kind::Brush);
    *is_null = !b || b->null;
    return b ? b->color : 0;
}

HICON load_icon(HINSTANCE inst, LPCSTR name) {
    // Programs here carry no resources: only the standard icons, with no instance.
    int id = resource_number(name);
    if (inst || id < 32512 || id > 32516) return 0;
    // For example, 32514 takes entry 2.
    return desk().icons[id - 32512];
}

HCURSOR load_cursor(HINSTANCE inst, LPCSTR name) {
    int id = resource_number(name);
    if (inst || id < 32512 || id > 32516) return 0;
    return desk().cursors[id - 32512];
}

// Fails only for a bad context, a negative length or missing text; with nothing to draw or nowhere
// to draw it, the call still succeeds.
BOOL text_out(HDC hdc, int16_t x, int16_t y, const char* s, int16_t n) {
    DC* dc = dc_get(hdc);
    if (!dc || n < 0 || (n > 0 && !s)) return FALSE;
    const std::vector<Rect>& clip = clip_of(dc);
    if (n > 0 && !clip.empty())
        text_draw(dc->win->fb, x, y, s, n, dc->text_color, dc->bk_color, true, clip.data(),
                  static_cast<int>(clip.size()));
    return TRUE;
}

// Tests only the end point against the fast clip; the start is taken as given.
BOOL line_longer(DC* dc, int x0, int y0, int x1, int y1) {
    if (!fast_inside(dc->fast, x1, y1)) return line_other(dc, x0, y0, x1, y1);
    raster_line_within(dc->fast, x0, y0, x1, y1);
    return TRUE;
}

// The step box lies inside the damage rectangle as well as the clip, so a line that stays in it is
// drawn without touching the damage.
BOOL line_from_step_box(DC* dc, int x0, int y0, int x1, int y1) {
    const StepBox& b = dc->step;
    if (!plat_detail::in_step_box(b, x1, y1)) return line_longer(dc, x0, y0, x1, y1);
    raster_walk_line(b.px, b.stride, b.color, x0, y0, x1, y1);
    return TRUE;
}

BOOL line_other(DC* dc, int x0, int y0, int x1, int y1) {
    const std::vector<Rect>& clip = clip_of(dc);
    // The fast clip is rebuilt once per window generation. Several clip rectangles or a null pen
    // leave it empty, and recording the generation anyway keeps later lines from rebuilding it.
    if (dc->fast_gen != dc->win->gen) {
        // The pen is part of it: a context whose pen changes must reset fast_gen.
        bool one = clip.size() == 1 && !dc->pen_null;
        dc->fast = one ? fast_clip(dc->win->fb, clip[0], dc->pen_color) : FastClip{};
        dc->fast_gen = dc->win->gen;
        if (raster_line_fast(dc->fast, x0, y0, x1, y1)) return TRUE;
    }
    if (!dc->pen_null && !clip.empty())
        raster_line_clipped(dc->win->fb, x0, y0, x1, y1, dc->pen_color, clip.data(), static_cast<int>(clip.size()));
    return TRUE;
}

// Intersects the fast clip with the damage: a clip over x 10 to 110 and damage over 50 to 200 give
// a box from 50, 60 wide. The pixel pointer is passed on unshifted, because the walk takes window
// coordinates.
void dc_restep(DC* dc) {
    const FastClip& c = dc->fast;
    dc->step = StepBox{};
    // Must come before the damage pointer is followed.
    if (c.w == 0 || c.h == 0) return;
    const Rect& d = *c.damage;
    const int x0 = std::max(c.x0, d.x0), y0 = std::max(c.y0, d.y0);
    const int x1 = std::min(c.x0 + static_cast<int>(c.w), d.x1), y1 = std::min(c.y0 + static_cast<int>(c.h), d.y1);
    if (x1 <= x0 || y1 <= y0) return;
    dc->step = StepBox{c.px, c.stride, x0, y0, static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0), c.color};
}

void fill_dc(DC* dc, uint32_t color) {
    const std::vector<Rect>& clip = clip_of(dc);
    if (clip.empty()) return;
    raster_fill(dc->win->fb, Rect{0, 0, dc->win->fb.width, dc->win->fb.height}, color, clip.data(),
                static_cast<int>(clip.size()));
    // Reached only when something was filled; an empty clip costs nothing.
    pace_charge();
}

}  // namespace plat
