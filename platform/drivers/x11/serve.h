// serve.h: what other clients ask of us, answered at once, also inside
// every wait: conversions of our CLIPBOARD (a large item by INCR, a chunk
// after each deletion), the window manager's pings, and another program's
// request for the clipboard lease.  Nothing here waits for anyone.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>

namespace plat::x11 {

// A request for CLIPBOARD, a deletion that asks for the next chunk of an
// INCR transfer we serve, or the end of its requestor's window: answered,
// and true; false for every other event.
bool serve_clipboard(const xcb_generic_event_t* e);

// A _NET_WM_PING for a window of ours: answered, and true; false for any
// other event.
bool ping_answered(const xcb_generic_event_t* e);

// A conversion asked of our hidden window (the lease's release; any other
// is refused), or a SelectionClear of the lease: handled, and true; false
// for every other event.
bool serve_lease(const xcb_generic_event_t* e);

// Drops the INCR transfers idle past their deadline.
void serve_expire();
// The nearest deadline of the INCR transfers we serve, 0 when none runs.
uint64_t serve_deadline();

}  // namespace plat::x11
