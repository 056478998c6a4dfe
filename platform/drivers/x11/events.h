// events.h: turning X events into the core's input.
#pragma once

#include <xcb/xcb.h>

namespace plat::x11 {

// Handles one event through the event table (events.cpp) and frees it.
void handle(xcb_generic_event_t* e);

// Handles every event xcb has already read, without a system call; the
// number handled.
int handle_queued();

// Reads what the socket holds, without waiting, and handles it all; the
// number handled.
int handle_available();

}  // namespace plat::x11
