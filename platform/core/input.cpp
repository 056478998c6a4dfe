// input.cpp: what a driver reports, turned into queue entries and invalid
// regions.  Nothing here runs program code.
#include "input.h"

#include "core.h"
#include "trace.h"

namespace plat::input {

namespace {

constexpr const char* kNoWindow = "no such window";

// Tells the trace's writers of an input and what it became.
void tell(const char* kind, HWND hwnd, std::initializer_list<int> v, UINT msg, WPARAM wp, LPARAM lp,
          const char* none = nullptr) {
    if (!trace::g_on) return;
    trace::Input in{kind, hwnd, {}, 0, msg, wp, lp, none};
    for (int x : v) in.v[in.n++] = x;
    if (!window_get(hwnd) && hwnd) {
        in.msg = 0;
        in.none = kNoWindow;
    }
    trace::input(in);
}

void post_mouse(Window* w, UINT msg, int x, int y, WPARAM keys) {
    Queue& q = desk().queue;
    Rect c = client_rect_of(w);
    q.cursor = POINT{static_cast<int16_t>(c.x0 + x), static_cast<int16_t>(c.y0 + y)};
    // Consecutive moves with nothing between them merge into the latest, as the original's queue did.
    bool merged = msg == WM_MOUSEMOVE && !q.input.empty() && q.input.back().message == WM_MOUSEMOVE &&
                  q.input.back().hwnd == w->hwnd;
    if (merged) q.input.pop_back();
    tell("mouse", w->hwnd, {x, y}, msg, keys, MAKELONG(x, y), merged ? "in place of the move before it, not taken yet" : nullptr);
    post_input(w->hwnd, msg, keys, MAKELONG(x, y));
}

// The MK_ bit of a button message's button, and whether it goes down; 0 for a move.
WPARAM button_bit(UINT msg, bool* down) {
    *down = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN;
    switch (msg) {
        case WM_LBUTTONDOWN: case WM_LBUTTONUP: return MK_LBUTTON;
        case WM_RBUTTONDOWN: case WM_RBUTTONUP: return MK_RBUTTON;
        case WM_MBUTTONDOWN: case WM_MBUTTONUP: return MK_MBUTTON;
        default: return 0;
    }
}

// The buttons the core saw held, after msg.
void track_buttons(UINT msg) {
    bool down = false;
    WPARAM bit = button_bit(msg, &down);
    WPARAM& held = desk().queue.buttons;
    held = down ? (held | bit) : (held & ~bit);
}

void syscommand(const char* kind, HWND hwnd, std::initializer_list<int> v, WPARAM sc, LPARAM lp) {
    tell(kind, hwnd, v, WM_SYSCOMMAND, sc, lp);
    post_input(hwnd, WM_SYSCOMMAND, sc, lp);
}

bool is_drag(const MSG& m, HWND hwnd) {
    return m.hwnd == hwnd && m.message == WM_SYSCOMMAND && (m.wParam == SC_MOVE || m.wParam == SC_SIZE);
}

// A drag reports many places or sizes; the program gets its end, once, as
// the original did: a command of that kind among the window's moves and
// sizes last in the queue is replaced, so a storm of both stays two.
void drop_last(HWND hwnd, WPARAM sc) {
    std::deque<MSG>& q = desk().queue.input;
    for (auto it = q.rbegin(); it != q.rend() && is_drag(*it, hwnd); ++it) {
        if (it->wParam != sc) continue;
        q.erase(std::next(it).base());
        return;
    }
}

}  // namespace

void invalidate(HWND hwnd, const Rect* r) {
    const char* became = "the area becomes invalid, for a WM_PAINT";
    if (r)
        tell("expose", hwnd, {r->x0, r->y0, r->x1, r->y1}, 0, 0, 0, became);
    else
        tell("expose", hwnd, {}, 0, 0, 0, became);
    if (Window* w = window_get(hwnd)) plat::invalidate(w, r, true);
}

bool uncover_all(const std::string& cause) {
    bool any = false;
    for (const std::unique_ptr<Window>& w : desk().windows) {
        if (!w->visible || w->minimized || w->destroying) continue;
        if (!any && trace::g_on) trace::comment(cause);
        any = true;
        tell("follow", w->hwnd, {}, 0, 0, 0, cause.c_str());
        plat::invalidate(w.get(), nullptr, true);
    }
    return any;
}

void button(HWND hwnd, UINT msg, int x, int y) {
    Window* w = window_get(hwnd);
    if (!w) return tell("mouse", hwnd, {x, y}, msg, 0, MAKELONG(x, y));
    track_buttons(msg);
    post_mouse(w, msg, x, y, desk().queue.buttons | modifier_keys());
}

void mouse_down(HWND hwnd, int x, int y) { button(hwnd, WM_LBUTTONDOWN, x, y); }
void mouse_move(HWND hwnd, int x, int y) { button(hwnd, WM_MOUSEMOVE, x, y); }
void mouse_up(HWND hwnd, int x, int y) { button(hwnd, WM_LBUTTONUP, x, y); }

void mouse(HWND hwnd, UINT msg, int x, int y, WPARAM keys) {
    Window* w = window_get(hwnd);
    if (!w) return tell("mouse", hwnd, {x, y}, msg, keys, MAKELONG(x, y));
    track_buttons(msg);
    post_mouse(w, msg, x, y, keys);
}

void moved(HWND hwnd, int x, int y) {
    drop_last(hwnd, SC_MOVE);
    syscommand("move", hwnd, {x, y}, SC_MOVE, MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)));
}

void close(HWND hwnd) { syscommand("close", hwnd, {}, SC_CLOSE, 0); }
void minimize(HWND hwnd) { syscommand("minimize", hwnd, {}, SC_MINIMIZE, 0); }
void restore(HWND hwnd) { syscommand("restore", hwnd, {}, SC_RESTORE, 0); }
void resize(HWND hwnd, int client_w, int client_h) {
    drop_last(hwnd, SC_SIZE);
    syscommand("size", hwnd, {client_w, client_h}, SC_SIZE, MAKELONG(client_w, client_h));
}

void destroyed(HWND hwnd) {
    tell("destroyed", hwnd, {}, 0, 0, 0, "a close request first; destroyed at the next GetMessage that finds it there");
    close(hwnd);
    post_destroy(hwnd);
}

void unused(HWND hwnd, const char* kind, const int* v, int n, const char* why) {
    if (!trace::g_on) return;
    trace::Input in{kind, hwnd, {}, 0, 0, 0, 0, why};
    for (int i = 0; i < n && i < 4; ++i) in.v[in.n++] = v[i];
    trace::input(in);
}

size_t queued() { return desk().queue.input.size() + desk().queue.posted.size(); }

bool state_queued(HWND hwnd) {
    for (const MSG& m : desk().queue.input)
        if (m.hwnd == hwnd && m.message == WM_SYSCOMMAND && (m.wParam == SC_MINIMIZE || m.wParam == SC_RESTORE))
            return true;
    return false;
}

}  // namespace plat::input
