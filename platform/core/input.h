// input.h: what a driver tells the core.  Nothing here calls a window
// procedure: requests go through the queue, as the original's did.
#pragma once

#include <string>
#include <string_view>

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
// Any button's input at client coordinates (WM_LBUTTONDOWN ..
// WM_MBUTTONUP): wParam is the buttons the core saw held and the keys
// down (MK_*), the button itself included while it is down.
void button(HWND hwnd, UINT msg, int x, int y);
// Mouse input from a real pointer: keys is the button and key state (MK_*)
// as the pointer reports it, which may differ from what the core saw (a
// release over another window never reaches the program).
void mouse(HWND hwnd, UINT msg, int x, int y, WPARAM keys);
// A key went down (again, when it repeats) or up, by its virtual-key code
// (VK_*, 'A'..'Z', '0'..'9'): posted as WM_KEYDOWN/WM_KEYUP, or
// WM_SYSKEYDOWN/WM_SYSKEYUP while Alt is down (without Control) and for
// F10, lParam as the original made it: repeat count 1, the key's scan
// code, the extended, context (Alt down), previous-state and transition
// bits.  ch is the Windows-1252 character the key types with the keys
// down now, which TranslateMessage makes WM_CHAR of (0: none);
// kUsLayout lets the core type it on the US layout.  A key the core
// does not know is dropped.
constexpr int kUsLayout = -1;
void key(HWND hwnd, UINT vk, bool down, int ch = kUsLayout);
// The virtual-key code of a key's name (letters, digits, "f4", "return",
// "alt", "left", ...: the script's names, without regard to case); 0 for none.
UINT key_named(std::string_view name);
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
// window gets a close request first, so a program in the middle of a
// drawing ends it by its own path; the core destroys the window as
// DestroyWindow does (WM_DESTROY, WM_NCDESTROY) in the next GetMessage
// that finds it still there, never in a PeekMessage.
void destroyed(HWND hwnd);
// Input the driver gets for the window but the programs have no message
// for (another pointer button, a key, focus): nothing is queued, only the
// trace's writers hear of it, with why.  v: its numbers (n of them).
void unused(HWND hwnd, const char* kind, const int* v, int n, const char* why);
// Whether a minimise or restore of the window still waits in the queue.
bool state_queued(HWND hwnd);
// How many messages wait in the queue: a driver stops reading input while
// many do, so a storm waits outside the program, not in its memory.
size_t queued();

}  // namespace plat::input
