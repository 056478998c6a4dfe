// window.h: windows and their messages, as the rest of the core uses them.
#pragma once

#include "windows.h"

namespace plat {

struct Window;

// The live window behind hwnd, or null.
Window* window_get(HWND hwnd);

// Calls the window procedure at once (a sent message), traced as a
// delivered message; 0 when the window does not exist (or is gone by then).
LRESULT send_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace plat
