// input.h: what a driver tells the core.  Nothing here calls a window
// procedure: requests go through the queue, as the original's did.
#pragma once

#include <string>

#include "raster.h"
#include "windows.h"

namespace plat::input {

// Part of the client area (all of it when r is null) becomes invalid, to be erased.
void invalidate(HWND hwnd, const Rect* r);
// Every shown window of the program has its client area made invalid, to
// be erased, as uncovering it does; the trace gets the comment "# cause"
// first.  False when no window was shown.
bool uncover_all(const std::string& cause);
// Left-button input at client coordinates; the core keeps the button state.
void mouse_down(HWND hwnd, int x, int y);
void mouse_move(HWND hwnd, int x, int y);
void mouse_up(HWND hwnd, int x, int y);
// Mouse input from a real pointer: keys is the button and key state (MK_*)
// as the pointer reports it, which may differ from what the core saw (a
// release over another window never reaches the program).
void mouse(HWND hwnd, UINT msg, int x, int y, WPARAM keys);
// The window was moved by the outside: its client area's top left is now
// at (x, y) on the screen.  Posted as the end of a move by the frame: the
// program gets WM_MOVE; the size stays.
void moved(HWND hwnd, int x, int y);
// Requests from the window's frame and system menu (posted WM_SYSCOMMAND).
void close(HWND hwnd);
void minimize(HWND hwnd);
void restore(HWND hwnd);
void resize(HWND hwnd, int client_w, int client_h);
// The window's outside counterpart was destroyed by another program: the
// core destroys the window as DestroyWindow does (WM_DESTROY, WM_NCDESTROY)
// in the next GetMessage or PeekMessage.
void destroyed(HWND hwnd);
// Whether a minimise or restore of the window still waits in the queue.
bool state_queued(HWND hwnd);

}  // namespace plat::input
