// toplevel.h: the X window of each of the program's windows (its record,
// Toplevel, is in state.h): the client area only, the window manager
// drawing the frame.
#pragma once

#include <xcb/xcb.h>

#include "driver_calls.h"
#include "state.h"
#include "windows.h"

namespace plat::x11 {

// After the connection opened.
void toplevel_init();

// An X error for the request that made one of our windows: the user is told,
// and the program gets a close request, as a window it cannot have.  False
// for any other error.
bool toplevel_refused(const xcb_generic_error_t* e);

Toplevel* toplevel_of(HWND hwnd);
Toplevel* toplevel_by_id(xcb_window_t id);

// The driver table's members.
void toplevel_geometry(HWND hwnd);
void toplevel_caption(HWND hwnd, const char* text);
void toplevel_destroyed(HWND hwnd);
void toplevel_present(HWND hwnd, const Rect& r);

// Another client destroyed the X window: the user is told, and the core
// destroys the program's window too.
void toplevel_lost(Toplevel* t);
// Whether another client destroyed a window of ours and none is left: no
// input can come any more.
bool toplevel_orphaned();

// The cascade step of a window being placed by CW_USEDEFAULT, counted
// over the windows on the screen; -1 under a window manager, which places it.
int toplevel_cascade_step(HWND hwnd);
// Whether the server refused the X window of the program's main window.
bool toplevel_main_refused();

// Every window's resources, when the connection closes.
void toplevel_free_all();

}  // namespace plat::x11
