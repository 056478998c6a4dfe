// paint.cpp: update regions, BeginPaint/EndPaint, GetDC/ReleaseDC and
// UpdateWindow.
//
// A window needs painting while it is visible, not minimised, and its
// update region is not empty; the queue counts such windows so that an
// empty poll stays cheap.  BeginPaint takes the region into its device
// context, validates it and sends WM_ERASEBKGND when an erase is pending;
// GetDC gives the whole client area.  At most kCommonDCs contexts are out
// at once, as with the original's cache of common device contexts.
#include <algorithm>

#include "core.h"
#include "draw.h"
#include "handles.h"

namespace plat {

namespace {

int common_dcs_out() { return static_cast<int>(desk().dcs.size()); }

DC* new_dc(Window* w, bool paint) {
    if (common_dcs_out() >= kCommonDCs) return nullptr;
    auto owned = std::make_unique<DC>();
    DC* dc = owned.get();
    dc->hdc = handle_alloc(Kind::DC, dc);
    if (!dc->hdc) return nullptr;
    plat_detail::g_quick_dc[dc->hdc] = dc;
    dc->hwnd = w->hwnd;
    dc->win = w;
    dc->paint = paint;
    desk().dcs.push_back(std::move(owned));
    return dc;
}

void free_dc(DC* dc) {
    plat_detail::g_quick_dc[dc->hdc] = nullptr;
    handle_free(dc->hdc);
    std::erase_if(desk().dcs, [dc](const std::unique_ptr<DC>& p) { return p.get() == dc; });
}

Rect client_bounds(const Window* w) { return Rect{0, 0, w->client_w, w->client_h}; }

}  // namespace

void update_paint_state(Window* w) {
    bool needs = w->visible && !w->minimized && !w->update.empty();
    if (needs == w->needs_paint) return;
    w->needs_paint = needs;
    plat_detail::g_poll_words.paint_windows += needs ? 1 : -1;
}

void invalidate(Window* w, const Rect* r, bool erase) {
    Rect add = client_bounds(w);
    if (r) add = Rect{std::max(add.x0, r->x0), std::max(add.y0, r->y0), std::min(add.x1, r->x1), std::min(add.y1, r->y1)};
    if (add.empty()) return;
    // Collected, not united yet: many small invalidations stay linear.
    w->update.unite(add);
    if (erase) w->erase_pending = true;
    update_paint_state(w);
}

void validate(Window* w, const Rect* r) {
    if (!w->update.empty()) ++desk().queue.validations;
    if (r)
        w->update.subtract(Region(*r));
    else
        w->update.clear();
    if (w->update.empty()) w->erase_pending = false;
    update_paint_state(w);
}

void update_window(HWND hwnd) {
    Window* w = window_get(hwnd);
    if (w && w->needs_paint) send_message(hwnd, WM_PAINT, 0, 0);
}

void dc_reclip(DC* dc) {
    Window* w = dc->win;
    // A window context follows the client area as it is now.
    if (!dc->paint) dc->base = Region(client_bounds(w));
    Region visible = dc->base;
    if (w->visible && !w->minimized)
        visible.intersect(Rect{0, 0, w->fb.width, w->fb.height});
    else
        visible.clear();
    visible.rects(&dc->clip);
    dc->gen = w->gen;
}

HDC begin_paint(HWND hwnd, PAINTSTRUCT* ps) {
    if (!ps) return 0;
    *ps = PAINTSTRUCT{};
    Window* w = window_get(hwnd);
    if (!w) return 0;
    DC* dc = new_dc(w, true);
    if (!dc) return 0;
    dc->base = w->update;
    dc->base.intersect(client_bounds(w));
    Rect b = dc->base.bounds();
    bool erase = w->erase_pending;
    validate(w, nullptr);
    HDC hdc = dc->hdc;
    ps->hdc = hdc;
    ps->rcPaint = RECT{static_cast<int16_t>(b.x0), static_cast<int16_t>(b.y0), static_cast<int16_t>(b.x1),
                       static_cast<int16_t>(b.y1)};
    // The erase runs program code, which may destroy the window or the context.
    if (erase) ps->fErase = send_message(hwnd, WM_ERASEBKGND, hdc, 0) ? FALSE : TRUE;
    if (dc_get(hdc)) return hdc;
    *ps = PAINTSTRUCT{};
    return 0;
}

void end_paint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (!ps) return;
    DC* dc = dc_get(ps->hdc);
    if (dc && dc->paint && dc->hwnd == hwnd) free_dc(dc);
}

HDC get_dc(HWND hwnd) {
    Window* w = window_get(hwnd);
    if (!w) return 0;
    DC* dc = new_dc(w, false);
    if (!dc) return 0;
    dc->base = Region(client_bounds(w));
    return dc->hdc;
}

int16_t release_dc(HWND hwnd, HDC hdc) {
    DC* dc = dc_get(hdc);
    if (!dc || dc->paint || dc->hwnd != hwnd) return 0;
    free_dc(dc);
    return 1;
}

void dcs_unfast(Window* w) {
    for (const std::unique_ptr<DC>& dc : desk().dcs) {
        if (dc->win != w) continue;
        dc->fast = FastClip{};
        dc->step = StepBox{};
    }
}

void dcs_unstep(Window* w) {
    for (const std::unique_ptr<DC>& dc : desk().dcs)
        if (dc->win == w) dc->step = StepBox{};
}

void release_window_dcs(Window* w) {
    std::vector<DC*> mine;
    for (auto& dc : desk().dcs)
        if (dc->win == w) mine.push_back(dc.get());
    for (DC* dc : mine) free_dc(dc);
}

}  // namespace plat
