// input.cpp: what a driver reports, turned into queue entries and invalid
// regions.  Nothing here runs program code.
#include "input.h"

#include "core.h"

namespace plat::input {

namespace {

void mouse(HWND hwnd, UINT msg, int x, int y) {
    Window* w = window_get(hwnd);
    if (!w) return;
    Queue& q = desk().queue;
    if (msg == WM_LBUTTONDOWN) q.button_down = true;
    if (msg == WM_LBUTTONUP) q.button_down = false;
    Rect c = client_rect_of(w);
    q.cursor = POINT{static_cast<int16_t>(c.x0 + x), static_cast<int16_t>(c.y0 + y)};
    post_input(hwnd, msg, q.button_down ? MK_LBUTTON : 0, MAKELONG(x, y));
}

void syscommand(HWND hwnd, WPARAM sc, LPARAM lp) { post_input(hwnd, WM_SYSCOMMAND, sc, lp); }

}  // namespace

void invalidate(HWND hwnd, const Rect* r) {
    if (Window* w = window_get(hwnd)) plat::invalidate(w, r, true);
}

void mouse_down(HWND hwnd, int x, int y) { mouse(hwnd, WM_LBUTTONDOWN, x, y); }
void mouse_move(HWND hwnd, int x, int y) { mouse(hwnd, WM_MOUSEMOVE, x, y); }
void mouse_up(HWND hwnd, int x, int y) { mouse(hwnd, WM_LBUTTONUP, x, y); }

void close(HWND hwnd) { syscommand(hwnd, SC_CLOSE, 0); }
void minimize(HWND hwnd) { syscommand(hwnd, SC_MINIMIZE, 0); }
void restore(HWND hwnd) { syscommand(hwnd, SC_RESTORE, 0); }
void resize(HWND hwnd, int client_w, int client_h) { syscommand(hwnd, SC_SIZE, MAKELONG(client_w, client_h)); }

}  // namespace plat::input
