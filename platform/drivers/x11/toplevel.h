// toplevel.h: the X window of each of the program's windows: the client
// area only, the window manager drawing the frame.
#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <string>

#include "present.h"
#include "windows.h"

namespace plat::x11 {

struct Toplevel {
    HWND hwnd = 0;
    xcb_window_t id = 0;
    xcb_gcontext_t gc = 0;
    Surface surface;
    // What the server last told us (or we last asked for): client area
    // position on the root window and size.
    int x = 0, y = 0, w = 0, h = 0;
    bool mapped = false;          // we asked for it to be mapped
    bool iconic = false;          // the window manager shows it as an icon
    bool reparented = false;      // inside a window manager's frame
    int unmaps_asked = 0;         // unmaps of our own still to come back
    bool own_expose = false;      // the exposure of our own map is still to come
    // The exposure of a growth is still to come: what lies beyond this
    // size is the core's to invalidate, as the end of a sizing drag.
    bool growth_expose = false;
    int grown_w = 0, grown_h = 0;
    // A resize and a move posted to the core that it has not made yet.
    bool resize_posted = false;
    int posted_w = 0, posted_h = 0;
    bool move_posted = false;
    int posted_x = 0, posted_y = 0;
    // The last minimise (or restore) posted to the core: while such
    // commands wait in its queue, its own state lags behind this.
    bool posted_minimized = false;
    bool iconify_asked = false;   // a request to iconify is out, not answered yet
    bool gone = false;            // destroyed by another client: nothing more goes to it
    unsigned made = 0;            // the sequence number of its CreateWindow
    bool refused = false;         // the server refused that request
};

// The program's module name, for WM_CLASS; warn takes a line for the user.
void toplevel_init(const char* module_name, const std::function<void(const std::string&)>& warn);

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
