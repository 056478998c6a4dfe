// copies.h: copies of the program on one display, and the one clipboard
// holder among our programs there.
//
// The display keeps the registry, so that it goes with the last copy: a
// selection per module and executable, owned by a hidden window of one
// running copy, with the classes the copies registered in a property of
// that window.  Another selection is the clipboard hold among our programs,
// kept by the program that last opened the clipboard until another asks.
#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <string>

#include "driver.h"

namespace plat::x11 {

// After the connection opened: the module's name (its registry's) and
// where warnings go.
void copies_open(const std::string& module, const std::function<void(const std::string&)>& warn);

// The driver table's members (driver.h).
HINSTANCE copies_join(HINSTANCE* own);
void copies_class_registered(const ClassRecord& c);
bool copies_class_find(const char* name, ClassRecord* out);
void copies_class_missing(const char* name);
bool copies_clipboard_lock();
void copies_clipboard_unlock();

// An event about the registry or the clipboard holder (the owner of the
// registry went away, its classes changed, a selection of ours was taken
// or asked for): handled, and true; false for every other event.
bool copies_event(const xcb_generic_event_t* e);

}  // namespace plat::x11
