// desktop.h: the desktop as a whole, as the loader, the drivers and the tests see it.
#pragma once

#include "raster.h"
#include "windows.h"

namespace plat {

// A fresh desktop: stock objects, no windows, empty clipboard, no trace.
void desktop_init();

// The program's main window: its first top-level window while alive, or 0.
HWND main_window();
// The main window's client area as last drawn, kept after it was destroyed;
// null when no window was ever created.
const Framebuffer* last_picture();
// A window's client framebuffer, or null.
Framebuffer* window_framebuffer(HWND hwnd);
// A window's caption, or null.
const char* window_caption(HWND hwnd);

// The instance handle given to the program's WinMain.
HINSTANCE program_instance();

}  // namespace plat
