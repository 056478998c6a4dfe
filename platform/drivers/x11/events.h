// events.h: turning X events into the core's input.
#pragma once

#include <xcb/xcb.h>

namespace plat::x11 {

// Handles one event through the event table (events.cpp) and frees it.
void handle(xcb_generic_event_t* e);

// Handles the events xcb has already read, without a system call, up to
// limit of them; the number handled.
int handle_queued(int limit);

// Reads what the socket holds, without waiting, and handles it, up to
// limit events; the number handled.
int handle_available(int limit);

// Asks the server, without waiting, what the events handled since the
// last call said that needs a question (an unmap: an icon or a destroy; a
// new WM_STATE), and takes the answers read so far.
void settle_windows();

}  // namespace plat::x11
