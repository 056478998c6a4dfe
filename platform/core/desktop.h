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

// What a driver shows of a window.
struct WindowInfo {
    bool visible = false;
    bool minimized = false;
    Rect client;                   // the client area, screen coordinates
    const char* class_name = "";
    const char* caption = "";
    bool has_icon = false;         // the class names an icon, a cursor
    bool has_cursor = false;
    bool default_position = false; // placed by CW_USEDEFAULT, not moved by the program since
};
// False when hwnd is not a live window.
bool window_info(HWND hwnd, WindowInfo* out);

// Brings a client size from a sizing drag within the largest that a drag gives.
void drag_limit(int* client_w, int* client_h);

// Hands every window's damage since the last call to the driver's present
// and forgets it.
void present_damage();
// Forgets the window's damage without presenting it.
void discard_damage(HWND hwnd);

// An exported window procedure of the program: its ordinal and name in the
// module definition.
struct ModuleExport {
    uint16_t ordinal;  // 0 ends a table
    const char* name;
    WNDPROC proc;
};
// The program's exports, a table ended by a row of ordinal 0 that outlives
// the run (null: none).  Only a class whose procedure is among them is
// shared with the other copies, which name it by its ordinal.
void set_module_exports(const ModuleExport* table);

// The instance handle given to the program's WinMain.
HINSTANCE program_instance();
// Gives the program's instance the handle h (one that copies running at
// the same time do not share); false, keeping the old one, when h is taken.
bool set_program_instance(HINSTANCE h);

}  // namespace plat
