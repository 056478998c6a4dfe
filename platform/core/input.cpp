// input.cpp: what a driver reports, turned into queue entries and invalid
// regions.  Nothing here runs program code.
#include "input.h"

#include "core.h"
#include "trace.h"

namespace plat::input {

namespace {

void post_mouse(Window* w, UINT msg, int x, int y, WPARAM keys) {
    Queue& q = desk().queue;
    Rect c = client_rect_of(w);
    q.cursor = POINT{static_cast<int16_t>(c.x0 + x), static_cast<int16_t>(c.y0 + y)};
    // Consecutive moves with nothing between them merge into the latest, as the original's queue did.
    if (msg == WM_MOUSEMOVE && !q.input.empty() && q.input.back().message == WM_MOUSEMOVE &&
        q.input.back().hwnd == w->hwnd)
        q.input.pop_back();
    post_input(w->hwnd, msg, keys, MAKELONG(x, y));
}

void mouse_tracked(HWND hwnd, UINT msg, int x, int y) {
    Window* w = window_get(hwnd);
    if (!w) return;
    Queue& q = desk().queue;
    if (msg == WM_LBUTTONDOWN) q.button_down = true;
    if (msg == WM_LBUTTONUP) q.button_down = false;
    post_mouse(w, msg, x, y, q.button_down ? MK_LBUTTON : 0);
}

void syscommand(HWND hwnd, WPARAM sc, LPARAM lp) { post_input(hwnd, WM_SYSCOMMAND, sc, lp); }

// A drag reports many places or sizes; the program gets its end, once, as
// the original did: a command of that kind last in the queue is replaced.
void drop_last(HWND hwnd, WPARAM sc) {
    std::deque<MSG>& q = desk().queue.input;
    if (!q.empty() && q.back().hwnd == hwnd && q.back().message == WM_SYSCOMMAND && q.back().wParam == sc)
        q.pop_back();
}

}  // namespace

void invalidate(HWND hwnd, const Rect* r) {
    if (Window* w = window_get(hwnd)) plat::invalidate(w, r, true);
}

bool uncover_all(const std::string& cause) {
    bool any = false;
    for (const std::unique_ptr<Window>& w : desk().windows) {
        if (!w->visible || w->minimized || w->destroying) continue;
        if (!any && trace::g_on) trace::comment(cause);
        any = true;
        plat::invalidate(w.get(), nullptr, true);
    }
    return any;
}

void mouse_down(HWND hwnd, int x, int y) { mouse_tracked(hwnd, WM_LBUTTONDOWN, x, y); }
void mouse_move(HWND hwnd, int x, int y) { mouse_tracked(hwnd, WM_MOUSEMOVE, x, y); }
void mouse_up(HWND hwnd, int x, int y) { mouse_tracked(hwnd, WM_LBUTTONUP, x, y); }

void mouse(HWND hwnd, UINT msg, int x, int y, WPARAM keys) {
    Window* w = window_get(hwnd);
    if (!w) return;
    Queue& q = desk().queue;
    if (msg == WM_LBUTTONDOWN) q.button_down = true;
    if (msg == WM_LBUTTONUP) q.button_down = false;
    post_mouse(w, msg, x, y, keys);
}

void moved(HWND hwnd, int x, int y) {
    drop_last(hwnd, SC_MOVE);
    syscommand(hwnd, SC_MOVE, MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)));
}

void close(HWND hwnd) { syscommand(hwnd, SC_CLOSE, 0); }
void minimize(HWND hwnd) { syscommand(hwnd, SC_MINIMIZE, 0); }
void restore(HWND hwnd) { syscommand(hwnd, SC_RESTORE, 0); }
void resize(HWND hwnd, int client_w, int client_h) {
    drop_last(hwnd, SC_SIZE);
    syscommand(hwnd, SC_SIZE, MAKELONG(client_w, client_h));
}

void destroyed(HWND hwnd) { post_destroy(hwnd); }

bool state_queued(HWND hwnd) {
    for (const MSG& m : desk().queue.input)
        if (m.hwnd == hwnd && m.message == WM_SYSCOMMAND && (m.wParam == SC_MINIMIZE || m.wParam == SC_RESTORE))
            return true;
    return false;
}

}  // namespace plat::input
