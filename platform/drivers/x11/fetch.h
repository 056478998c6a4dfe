// fetch.h: another client's CLIPBOARD for the core, where it is "another
// program": its targets become offered formats when the program looks
// (clipboard_sync), a format's data is fetched when the program first asks
// for it (clipboard_render) and kept until the owner changes.  All waits
// of one open share one budget.
#pragma once

#include <xcb/xcb.h>

#include "windows.h"

namespace plat::x11 {

// The driver table's members (driver.h).
void clipboard_sync();
void clipboard_render(UINT fmt);

// The next of the four properties our conversions use in turn, so that a
// late answer to an earlier one is not taken for this one's.
xcb_atom_t next_property();

}  // namespace plat::x11
