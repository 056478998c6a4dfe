// lease.h: the one clipboard holder among our programs on the display.
#pragma once

namespace plat::x11 {

// The driver table's members (driver.h): the hold taken for an
// OpenClipboard (false: another program holds it), and let go at its close.
bool copies_clipboard_lock();
void copies_clipboard_unlock();

}  // namespace plat::x11
