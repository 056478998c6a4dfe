// defwnd.cpp: DefWindowProc, the default processing of every message.
//
// What a program hands on here gets the original's defaults: WM_CLOSE
// destroys the window, WM_SETTEXT sets the caption, WM_PAINT validates,
// WM_ERASEBKGND fills with the class brush, WM_SYSCOMMAND carries out the
// frame's and system menu's commands, Alt+F4 is the command to close.  Records behind lParam are reached
// through far-pointer tokens; an lParam that is not one is ignored.
#include <algorithm>
#include <cstring>

#include "core.h"
#include "desktop.h"
#include "draw.h"
#include "farptr.h"

namespace plat {

namespace {

LRESULT on_nccreate(Window* w, LPARAM lp) {
    auto* cs = static_cast<CreateStruct*>(farptr_get(lp));
    if (cs) window_set_caption(w, cs->lpszName);
    return 1;
}

// The client rectangle of a window rectangle, with the frame metrics.
LRESULT on_nccalcsize(LPARAM lp) {
    auto* rc = static_cast<RECT*>(farptr_get(lp));
    if (!rc) return 0;
    rc->left = static_cast<int16_t>(rc->left + kFrame);
    rc->top = static_cast<int16_t>(rc->top + kClientTop);
    rc->right = static_cast<int16_t>(std::max<int>(rc->left, rc->right - kFrame));
    rc->bottom = static_cast<int16_t>(std::max<int>(rc->top, rc->bottom - kFrame));
    return 0;
}

LRESULT on_gettext(Window* w, WPARAM max, LPARAM lp) {
    auto* buf = static_cast<char*>(farptr_get(lp));
    if (!buf || max == 0) return 0;
    size_t n = std::min<size_t>(w->caption.size(), max - 1u);
    std::memcpy(buf, w->caption.data(), n);
    buf[n] = '\0';
    return static_cast<LRESULT>(n);
}

LRESULT on_erasebkgnd(Window* w, WPARAM wp) {
    DC* dc = dc_get(static_cast<HDC>(wp));
    if (!dc || dc->win != w) return 0;
    bool none = false;
    uint32_t color = brush_color(w->cls->wc.hbrBackground, &none);
    if (none) return 0;
    fill_dc(dc, color);
    return 1;
}

LRESULT on_paint(HWND hwnd) {
    PAINTSTRUCT ps;
    if (begin_paint(hwnd, &ps)) end_paint(hwnd, &ps);
    return 0;
}

LRESULT on_windowposchanged(HWND hwnd, LPARAM lp) {
    auto* pos = static_cast<WindowPos*>(farptr_get(lp));
    Window* w = window_get(hwnd);
    if (!pos || !w) return 0;
    if (!(pos->flags & kSwpNoMove)) {
        Rect c = client_rect_of(w);
        send_message(hwnd, WM_MOVE, 0, MAKELONG(c.x0, c.y0));
        if (!(w = window_get(hwnd))) return 0;
    }
    if (!(pos->flags & kSwpNoSize))
        send_message(hwnd, WM_SIZE, w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                     MAKELONG(w->client_w, w->client_h));
    return 0;
}

}  // namespace

void drag_limit(int* client_w, int* client_h) {
    // A drag stops at the largest tracking size: the desktop and the frame.
    *client_w = std::min(*client_w, kDesktopW);
    *client_h = std::min(*client_h, kDesktopH + kFrame - kClientTop);
}

namespace {

LRESULT on_syscommand(Window* w, WPARAM wp, LPARAM lp) {
    BOOL was;
    switch (wp & 0xFFF0) {
        case SC_CLOSE:
            send_message(w->hwnd, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            window_show(w, SW_MINIMIZE, &was);
            break;
        case SC_MAXIMIZE:
            window_show(w, SW_SHOWMAXIMIZED, &was);
            break;
        case SC_RESTORE:
            window_show(w, SW_RESTORE, &was);
            break;
        case SC_MOVE: {
            // The end of a move: lParam holds the client area's new top left.
            if (w->minimized) break;
            Rect c = client_rect_of(w);
            int dx = static_cast<int16_t>(LOWORD(lp)) - c.x0, dy = static_cast<int16_t>(HIWORD(lp)) - c.y0;
            window_set_pos(w, Rect{w->rect.x0 + dx, w->rect.y0 + dy, w->rect.x1 + dx, w->rect.y1 + dy}, false);
            break;
        }
        case SC_SIZE: {
            // The sizing drag, finished: lParam holds the new client size.
            if (w->minimized) break;
            int cw = LOWORD(lp), ch = HIWORD(lp);
            drag_limit(&cw, &ch);
            Rect r = w->rect;
            r.x1 = r.x0 + cw + 2 * kFrame;
            r.y1 = r.y0 + ch + kClientTop + kFrame;
            // A drag repaints what it exposes, as MoveWindow with repaint does.
            window_set_pos(w, r, true);
            break;
        }
        default:
            break;
    }
    return 0;
}

// Alt+F4 closes the window from the keyboard, as the system menu's Close:
// the command is posted, so it comes after what waits already.
LRESULT on_syskeydown(Window* w, WPARAM wp, LPARAM lp) {
    constexpr uint32_t kAltDown = 1u << 29;
    if (wp == VK_F4 && (static_cast<uint32_t>(lp) & kAltDown)) post_message(w->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
}

LRESULT on_activate(Window* w, WPARAM wp) {
    Desktop& d = desk();
    if (wp != WA_INACTIVE && !w->minimized && d.focus != w->hwnd) {
        HWND old = d.focus;
        d.focus = w->hwnd;
        send_message(w->hwnd, WM_SETFOCUS, old, 0);
    }
    return 0;
}

}  // namespace

LRESULT def_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = window_get(hwnd);
    if (!w) return 0;
    switch (msg) {
        case WM_NCCREATE: return on_nccreate(w, lp);
        case WM_NCCALCSIZE: return on_nccalcsize(lp);
        case WM_CLOSE: window_destroy(hwnd); return 0;
        case WM_SETTEXT: {
            auto* text = static_cast<const char*>(farptr_get(lp));
            window_set_caption(w, text);
            return 1;
        }
        case WM_GETTEXT: return on_gettext(w, wp, lp);
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->caption.size());
        case WM_PAINT: return on_paint(hwnd);
        case WM_ERASEBKGND: return on_erasebkgnd(w, wp);
        case WM_SYSCOMMAND: return on_syscommand(w, wp, lp);
        case WM_SYSKEYDOWN: return on_syskeydown(w, wp, lp);
        case WM_WINDOWPOSCHANGED: return on_windowposchanged(hwnd, lp);
        case WM_ACTIVATE: return on_activate(w, wp);
        case WM_NCACTIVATE: return 1;
        case WM_QUERYOPEN: return 1;
        default: return 0;
    }
}

}  // namespace plat
