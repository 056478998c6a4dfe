// events.h: turning X events into the core's input.
#pragma once

#include <xcb/xcb.h>

namespace plat::x11 {

// Handles one event through the event table (events.cpp) and frees it.
void handle(xcb_generic_event_t* e);

// A _NET_WM_PING for a window of ours: answered at once (also inside a
// clipboard wait), and true; false for any other event.
bool ping_answered(const xcb_generic_event_t* e);

// Handles every event xcb has already read, without a system call; the
// number handled.
int handle_queued();

// Reads what the socket holds, without waiting, and handles it all; the
// number handled.
int handle_available();

}  // namespace plat::x11
