// keymap.h: X keysyms as the original's keys: the virtual-key code of a
// key, by the keysym of its first level, and the Windows-1252 character a
// keysym types.
#pragma once

#include <xcb/xcb.h>

#include "windows.h"

namespace plat::x11 {

// The virtual-key code of the key whose unshifted keysym this is: letters
// and digits as their capitals, the US layout's punctuation keys by their
// symbol, the function, editing, keypad and modifier keys by name; 0 for
// a key the original's keyboard did not have.
UINT vk_of_keysym(xcb_keysym_t sym);

// The Windows-1252 character of a keysym (Latin-1 and Unicode keysyms, the
// keypad's digits and operators, Return, Tab, BackSpace, Escape); 0 for none.
int char_of_keysym(xcb_keysym_t sym);

}  // namespace plat::x11
