// copies.h: the registry of a module's copies on one display.
//
// The display keeps the registry, so that it goes with the last copy: a
// selection per module and executable, owned by a hidden window of one
// running copy, with the classes the copies registered in a property of
// that window.  Nothing here waits: the join, which may wait for a first
// copy still starting, is join.cpp's; the clipboard lease that the hidden
// window holds is lease.cpp's.
#pragma once

#include <xcb/xcb.h>

#include "driver.h"

namespace plat::x11 {

// After the connection opened.
void copies_open();

// The first part of a copy's join: its identity, its hidden window (own
// gets its instance handle) and its place in the registry; false when it
// runs as a first copy outside any registry.
bool copies_enter(HINSTANCE* own);
// The last part: the registry as the copy found it; the instance of the
// copy it joined, 0 for a first copy.
HINSTANCE copies_entered();

// Claims the registry or follows its owner, atomically for the display.
// True when this copy is in it.
bool copies_settle();
// The classes read again from the registry's window.
void copies_reread_classes();

// Our hidden window while the copy has one and the display is there; 0
// otherwise.
xcb_window_t copies_window();

// The driver table's members (driver.h).
void copies_class_registered(const ClassRecord& c);
bool copies_class_find(const char* name, ClassRecord* out);
bool copies_class_missing(const char* name);

// An event about the registry (its owner went away, its classes changed, a
// selection of our hidden window was taken): handled, and true; false for
// every other event.
bool copies_event(const xcb_generic_event_t* e);

}  // namespace plat::x11
