// window.cpp: window classes and windows: registration, creation, showing,
// moving and sizing, captions and destruction, with the messages the
// original sent, in its order (platform/README.md lists them).
//
// Re-entrancy is the normal case: every message sent here can run program
// code that destroys the window, so the window is looked up again after
// each send.
#include <algorithm>

#include "clipboard.h"
#include "core.h"
#include "desktop.h"
#include "driver.h"
#include "farptr.h"
#include "handles.h"
#include "names.h"
#include "trace.h"

namespace plat {

namespace {

// Matches on both module and name, so two modules can each have a class of the same name. The
// pointer stays good while the list grows, because the list holds unique_ptrs and the WndClass
// itself does not move.
WndClass* find_class(Module* m, const char* name) {
    for (auto& c : desk().classes)
        if (c->module == m && same_name(c->name, name)) return c.get();
    return nullptr;
}

// The module's class of that name: registered here, or by another copy of the program.
WndClass* module_class(Module* m, const char* name) {
    WndClass* c = find_class(m, name);
    return c ? c : class_elsewhere(m, name);
}

Module* module_of(HINSTANCE h) {
    Instance* inst = handle_as<Instance>(h, Kind::Instance);
    return inst ? inst->module : nullptr;
}

// The casts keep the low 16 bits of each value, so a negative coordinate travels in two's
// complement: -4 becomes 0xFFFC.
LPARAM pack(int lo, int hi) { return MAKELONG(static_cast<WORD>(lo), static_cast<WORD>(hi)); }

// The one place that derives the client size from the outer rectangle: a frame on both sides,
// kClientTop above and a frame below. A rectangle too small for its borders gives a client size of
// 0, never a negative one.
void set_geometry(Window* w, const Rect& r) {
    w->rect = r;
    w->client_w = std::max(0, r.x1 - r.x0 - 2 * kFrame);
    w->client_h = std::max(0, r.y1 - r.y0 - kClientTop - kFrame);
}

// Gives the framebuffer the client area's size, up to kMaxSurface.
// The window's size or visibility changed: its contexts re-clip, and their
// fast clips take no line until they are made again.
void window_changed(Window* w) {
    ++w->gen;
    dcs_unfast(w);
}

// Only the framebuffer is capped: client_w and client_h keep the full size, so the client area can
// be larger than the pixels behind it.
void resize_surface(Window* w) {
    w->fb.resize(std::min(w->client_w, kMaxSurface), std::min(w->client_h, kMaxSurface), kWhite);
}

// What a change of client size from old_w x old_h exposes: all of it for a
// class that redraws on a change in that direction, else the newly
// uncovered part.
Region exposed(const Window* w, int old_w, int old_h) {
    // Without a redraw style, growing from 100x50 to 120x50 leaves the strip from x 100 to 120,
    // and shrinking leaves nothing. With CS_HREDRAW the same growth exposes all 120x50.
    Region r(Rect{0, 0, w->client_w, w->client_h});
    UINT style = w->cls->wc.style;
    bool redraw = ((style & CS_HREDRAW) && w->client_w != old_w) || ((style & CS_VREDRAW) && w->client_h != old_h);
    if (!redraw) r.subtract(Region(Rect{0, 0, old_w, old_h}));
    return r;
}

void tell_driver_geometry(Window* w) {
    driver().geometry(w->hwnd);
}

void activate(Window* w) {
    Desktop& d = desk();
    if (d.active == w->hwnd) return;
    HWND hwnd = w->hwnd;
    // Set before the first send, so that a handler which activates the same window again returns
    // at the test above instead of repeating the messages. Only the saved hwnd is used from here
    // on, as w may be gone after any send.
    d.active = hwnd;
    send_message(hwnd, WM_ACTIVATEAPP, TRUE, 0);
    send_message(hwnd, WM_NCACTIVATE, TRUE, 0);
    send_message(hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
}

void deactivate(Window* w) {
    Desktop& d = desk();
    HWND hwnd = w->hwnd;
    if (d.active == hwnd) {
        d.active = 0;
        send_message(hwnd, WM_NCACTIVATE, FALSE, 0);
        send_message(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
        send_message(hwnd, WM_ACTIVATEAPP, FALSE, 0);
    }
    // Tested apart from the active state and read afresh after the sends above, since their
    // handlers may have moved the focus. Like active, it is cleared before its message goes out.
    if (d.focus == hwnd) {
        d.focus = 0;
        send_message(hwnd, WM_KILLFOCUS, 0, 0);
    }
}

// Shows the window at its present rectangle. The order is WM_SHOWWINDOW, the visible state,
// activation if asked for, WM_NCPAINT, and last the invalidation of the whole client area.
void show_normal(Window* w, bool activating) {
    HWND hwnd = w->hwnd;
    send_message(hwnd, WM_SHOWWINDOW, TRUE, 0);
    if (!(w = window_get(hwnd))) return;
    // The window still counts as hidden while its program handles WM_SHOWWINDOW.
    w->visible = true;
    window_changed(w);
    tell_driver_geometry(w);
    if (activating) activate(w);
    if (!(w = window_get(hwnd))) return;
    send_message(hwnd, WM_NCPAINT, 1, 0);
    if (!(w = window_get(hwnd))) return;
    invalidate(w, nullptr, true);
}

void hide(Window* w) {
    HWND hwnd = w->hwnd;
    send_message(hwnd, WM_SHOWWINDOW, FALSE, 0);
    if (!(w = window_get(hwnd))) return;
    w->visible = false;
    window_changed(w);
    update_paint_state(w);
    tell_driver_geometry(w);
    // Comes last because it sends messages: nothing after it touches w.
    deactivate(w);
}

void minimize(Window* w) {
    HWND hwnd = w->hwnd;
    if (!w->visible) {
        // A hidden window is first shown without being activated, then made an icon. The handlers
        // run by this may minimise it themselves, hence the test of minimized that follows.
        show_normal(w, false);
        if (!(w = window_get(hwnd))) return;
    }
    if (w->minimized) return;
    // A maximised window's rect is the full-screen one, so the place saved earlier is kept. The
    // rect itself is not changed by minimising.
    if (!w->maximized) w->normal_rect = w->rect;
    w->minimized = true;
    w->maximized = false;
    window_changed(w);
    update_paint_state(w);
    tell_driver_geometry(w);
    // The framebuffer keeps its pixels for the restore; the icon has no client area.
    send_message(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
}

// Leaves the minimised or maximised state for the normal one, or enters the maximised one. A
// hidden window is shown and activated on the way.
void restore(Window* w, bool maximize) {
    HWND hwnd = w->hwnd;
    // A zero answer to WM_QUERYOPEN keeps the icon. A window destroyed by the handler also yields
    // 0 and ends here.
    if (w->minimized && !send_message(hwnd, WM_QUERYOPEN, 0, 0)) return;
    if (!(w = window_get(hwnd))) return;
    if (!w->visible) {
        show_normal(w, true);
        if (!(w = window_get(hwnd))) return;
    }
    // Maximised, the frame lies just outside the desktop: the client width is kDesktopW + 2 *
    // kFrame - 2 * kFrame, which is exactly kDesktopW. The target must be read before the next
    // line can overwrite normal_rect.
    Rect target = maximize ? Rect{-kFrame, -kFrame, kDesktopW + kFrame, kDesktopH + kFrame} : w->normal_rect;
    // Only a window in its normal state has a rect worth saving; from an icon or a maximised
    // window the earlier normal_rect stands.
    if (!w->maximized && !w->minimized) w->normal_rect = w->rect;
    w->minimized = false;
    w->maximized = maximize;
    set_geometry(w, target);
    // Must follow set_geometry, which computes the client size used here.
    resize_surface(w);
    window_changed(w);
    tell_driver_geometry(w);
    invalidate(w, nullptr, true);
    send_message(hwnd, WM_SIZE, maximize ? SIZE_MAXIMIZED : SIZE_RESTORED, pack(w->client_w, w->client_h));
}

}  // namespace

Window* window_get(HWND hwnd) {
    Window* w = handle_as<Window>(hwnd, Kind::Window);
    return w;
}

// The client area in desktop coordinates, using the same borders that set_geometry takes off.
Rect client_rect_of(const Window* w) {
    int x = w->rect.x0 + kFrame, y = w->rect.y0 + kClientTop;
    return Rect{x, y, x + w->client_w, y + w->client_h};
}

ATOM register_class(const WNDCLASS* wc) {
    if (!wc || !wc->lpfnWndProc || !wc->lpszClassName || !*wc->lpszClassName) return 0;
    if (wc->cbClsExtra < 0 || wc->cbWndExtra < 0) return 0;
    Module* m = module_of(wc->hInstance);
    // A name already taken is refused, whether by this module here or by another copy of the
    // program.
    if (!m || module_class(m, wc->lpszClassName)) return 0;
    auto c = std::make_unique<WndClass>();
    c->name = wc->lpszClassName;
    c->module = m;
    c->wc = *wc;
    c->wc.lpszClassName = nullptr;  // the program's string may not outlive the call
    c->wc.lpszMenuName = nullptr;
    desk().classes.push_back(std::move(c));
    share_class(*desk().classes.back());
    // The atom comes from the position in the list: the first class gets 0xC000, the third 0xC002.
    return static_cast<ATOM>(0xC000 + desk().classes.size() - 1);
}

// Where a window goes when CW_USEDEFAULT is given: each new one a caption
// lower, counted over the program's copies where the driver knows of them.
static Rect place_window(HWND hwnd, int16_t x, int16_t y, int16_t cx, int16_t cy) {
    int n = desk().created % 8;
    if (x == CW_USEDEFAULT) {
        int step = driver().cascade_step(hwnd);
        if (step >= 0) n = step % 8;
    }
    if (x == CW_USEDEFAULT) x = static_cast<int16_t>(n * (kCaption + kFrame)), y = x;
    if (cx == CW_USEDEFAULT) cx = kDefaultW, cy = kDefaultH;
    return Rect{x, y, x + std::max<int>(0, cx), y + std::max<int>(0, cy)};
}

// Builds the window in stages, each followed by a message that can refuse or destroy it. The
// handle is returned only if the window survives them all; otherwise the result is 0.
HWND create_window(LPCSTR class_name, LPCSTR name, DWORD style, int16_t x, int16_t y, int16_t cx, int16_t cy,
                   HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    if (!class_name) return 0;
    // Child windows are not part of this desktop: only top-level windows.
    if ((style & WS_CHILD) || (parent && !window_get(parent))) return 0;
    WndClass* cls = module_class(module_of(instance), class_name);
    if (!cls) {
        class_missing(class_name);
        return 0;
    }

    auto owned = std::make_unique<Window>();
    Window* w = owned.get();
    HWND hwnd = handle_alloc(Kind::Window, w);
    // Nothing to undo on failure: the window is still owned by the local unique_ptr, which frees
    // it.
    if (!hwnd) return 0;
    Desktop& d = desk();
    d.windows.push_back(std::move(owned));
    w->hwnd = hwnd;
    w->cls = cls;
    // Showing, minimising and maximising are kept as flags of the window, so their bits are
    // dropped here. The caller's full style still goes into the CreateStruct and decides the first
    // showing at the end.
    w->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    w->instance = instance;
    set_geometry(w, place_window(hwnd, x, y, cx, cy));
    w->default_position = x == CW_USEDEFAULT;
    w->normal_rect = w->rect;
    ++d.created;

    // Carries the position and size worked out by place_window, not CW_USEDEFAULT. The fields run
    // from height back to x.
    CreateStruct cs{param, instance, menu, parent, static_cast<int16_t>(w->rect.y1 - w->rect.y0),
                    static_cast<int16_t>(w->rect.x1 - w->rect.x0), static_cast<int16_t>(w->rect.y0),
                    static_cast<int16_t>(w->rect.x0), static_cast<LONG>(style), name, class_name, 0};
    {
        FarPtr p(&cs);
        if (!send_message(hwnd, WM_NCCREATE, 0, p.token)) {
            // A zero result means either a refusal or a window already gone, so it is looked up
            // before being destroyed.
            if (window_get(hwnd)) window_destroy(hwnd);
            return 0;
        }
    }
    if (!(w = window_get(hwnd))) return 0;
    {
        Rect r = w->rect;
        // The program gets a copy of the rectangle and its changes are not read back: the geometry
        // stays as set_geometry left it.
        RECT rc{static_cast<int16_t>(r.x0), static_cast<int16_t>(r.y0), static_cast<int16_t>(r.x1),
                static_cast<int16_t>(r.y1)};
        FarPtr p(&rc);
        send_message(hwnd, WM_NCCALCSIZE, 0, p.token);
    }
    if (!(w = window_get(hwnd))) return 0;
    // Done before WM_CREATE, so that its handler already has a surface of the right size.
    resize_surface(w);
    {
        FarPtr p(&cs);
        if (send_message(hwnd, WM_CREATE, 0, p.token) == -1) {
            if (window_get(hwnd)) window_destroy(hwnd);
            return 0;
        }
    }
    if (!(w = window_get(hwnd))) return 0;
    // The first window to get through WM_CREATE becomes the main one.
    if (!d.main) d.main = hwnd;
    send_message(hwnd, WM_SIZE, SIZE_RESTORED, pack(w->client_w, w->client_h));
    if (!(w = window_get(hwnd))) return 0;
    Rect c = client_rect_of(w);
    send_message(hwnd, WM_MOVE, 0, pack(c.x0, c.y0));
    if (!(w = window_get(hwnd))) return 0;
    // Maximising wins over minimising, and both over plain showing. Either of the first two also
    // makes the window visible, even without WS_VISIBLE.
    if (style & WS_MAXIMIZE) restore(w, true);
    else if (style & WS_MINIMIZE) minimize(w);
    else if (style & WS_VISIBLE) show_normal(w, true);
    return window_get(hwnd) ? hwnd : 0;
}

void window_show(Window* w, int16_t cmd, BOOL* was_visible) {
    *was_visible = w->visible;
    switch (cmd) {
        case SW_HIDE:
            if (w->visible) hide(w);
            return;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
            minimize(w);
            return;
        case SW_SHOWMAXIMIZED:
            restore(w, true);
            return;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
            // Restore also shows a hidden window, so this covers one that was hidden while
            // minimised or maximised. A window in its normal state falls through to plain showing.
            if (w->minimized || w->maximized) {
                restore(w, false);
                return;
            }
            [[fallthrough]];
        default:  // SW_SHOW, SW_SHOWNOACTIVATE, SW_SHOWNA
            if (!w->visible) show_normal(w, cmd == SW_SHOWNORMAL || cmd == SW_SHOW || cmd == SW_RESTORE);
            return;
    }
}

void window_set_pos(Window* w, const Rect& target, bool repaint) {
    HWND hwnd = w->hwnd;
    // Sizes beyond the 16-bit range are held at its top rather than wrapped.
    auto size16 = [](int v) { return static_cast<int16_t>(std::clamp(v, 0, 0x7FFF)); };
    // A width of 40000 is passed on as 32767, where a bare cast would turn it negative.
    WindowPos pos{hwnd, 0, static_cast<int16_t>(target.x0), static_cast<int16_t>(target.y0),
                  size16(target.x1 - target.x0), size16(target.y1 - target.y0), 0};
    {
        FarPtr p(&pos);
        send_message(hwnd, WM_WINDOWPOSCHANGING, 0, p.token);
    }
    if (!(w = window_get(hwnd))) return;
    // Read back from pos after the send, so the program's changes in WM_WINDOWPOSCHANGING take
    // effect. A negative size it put there counts as 0.
    Rect r{pos.x, pos.y, pos.x + std::max<int>(0, pos.cx), pos.y + std::max<int>(0, pos.cy)};
    {
        RECT rc{static_cast<int16_t>(r.x0), static_cast<int16_t>(r.y0), static_cast<int16_t>(r.x1),
                static_cast<int16_t>(r.y1)};
        FarPtr p(&rc);
        send_message(hwnd, WM_NCCALCSIZE, 0, p.token);
    }
    if (!(w = window_get(hwnd))) return;
    // A minimised window keeps its icon; the new place is where it restores to.
    if (w->minimized) {
        w->normal_rect = r;
        return;
    }
    // Taken only after both sends, because their handlers may themselves have resized the window.
    int old_w = w->client_w, old_h = w->client_h;
    bool moved = r.x0 != w->rect.x0 || r.y0 != w->rect.y0;
    set_geometry(w, r);
    bool sized = w->client_w != old_w || w->client_h != old_h;
    // The flags for WM_WINDOWPOSCHANGED tell what really changed; a size counts as changed only if
    // the client area did.
    pos.flags = (moved ? 0 : kSwpNoMove) | (sized ? 0 : kSwpNoSize);
    if (sized) {
        resize_surface(w);
        // What was invalid beyond the new edges is gone; so may be the paint.
        w->update.intersect(Rect{0, 0, w->client_w, w->client_h});
        if (w->update.empty()) w->erase_pending = false;
        update_paint_state(w);
        window_changed(w);
    }
    if (moved || sized) tell_driver_geometry(w);
    // Without repaint nothing becomes invalid, not even what the growth uncovered.
    if (w->visible && repaint && sized) {
        Region add = exposed(w, old_w, old_h);
        if (!add.empty()) {
            w->update.unite(add);
            w->erase_pending = true;
            update_paint_state(w);
        }
    }
    FarPtr p(&pos);
    send_message(hwnd, WM_WINDOWPOSCHANGED, 0, p.token);
}

void window_set_caption(Window* w, const char* text) {
    w->caption = text ? text : "";
    driver().caption(w->hwnd, w->caption.c_str());
}

BOOL window_destroy(HWND hwnd) {
    Window* w = window_get(hwnd);
    if (!w || w->destroying) return FALSE;
    w->destroying = true;
    if (w->visible) {
        WindowPos pos{hwnd, 0, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpHide};
        {
            FarPtr p(&pos);
            send_message(hwnd, WM_WINDOWPOSCHANGING, 0, p.token);
        }
        if ((w = window_get(hwnd))) {
            w->visible = false;
            window_changed(w);
            update_paint_state(w);
            FarPtr p(&pos);
            send_message(hwnd, WM_WINDOWPOSCHANGED, 0, p.token);
        }
    }
    if ((w = window_get(hwnd))) deactivate(w);
    send_message(hwnd, WM_DESTROY, 0, 0);
    send_message(hwnd, WM_NCDESTROY, 0, 0);
    w = window_get(hwnd);
    if (!w) return TRUE;

    Desktop& d = desk();
    clip::window_destroyed(hwnd);
    release_window_dcs(w);
    w->visible = false;
    update_paint_state(w);
    if (d.main == hwnd) d.last_picture = std::make_unique<Framebuffer>(std::move(w->fb));
    driver().destroyed(hwnd);
    handle_free(hwnd);
    // Messages still queued for the window are dropped, as it has gone.
    auto gone = [hwnd](const MSG& m) { return m.hwnd == hwnd; };
    std::erase_if(d.queue.posted, gone);
    std::erase_if(d.queue.input, gone);
    std::erase(d.queue.destroys, hwnd);
    std::erase_if(d.windows, [w](const std::unique_ptr<Window>& p) { return p.get() == w; });
    return TRUE;
}

HWND main_window() {
    HWND h = desk().main;
    // The stored handle is not cleared on destruction, so it is checked on each call.
    return window_get(h) ? h : 0;
}

const Framebuffer* last_picture() {
    if (Window* w = window_get(desk().main)) return &w->fb;
    return desk().last_picture.get();
}

Framebuffer* window_framebuffer(HWND hwnd) {
    Window* w = window_get(hwnd);
    return w ? &w->fb : nullptr;
}

bool window_info(HWND hwnd, WindowInfo* out) {
    Window* w = window_get(hwnd);
    if (!w) return false;
    out->visible = w->visible;
    out->minimized = w->minimized;
    out->client = client_rect_of(w);
    // Both strings are pointers into the class and the window, not copies: the caption's is good
    // only until the caption changes or the window goes.
    out->class_name = w->cls->name.c_str();
    out->caption = w->caption.c_str();
    out->has_icon = w->cls->wc.hIcon != 0;
    out->has_cursor = w->cls->wc.hCursor != 0;
    out->default_position = w->default_position;
    return true;
}

const char* window_caption(HWND hwnd) {
    Window* w = window_get(hwnd);
    return w ? w->caption.c_str() : nullptr;
}


}  // namespace plat
