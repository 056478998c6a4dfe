// wait.h: the one wait on the connection's socket, which every part uses:
// the driver's own, when the program waits for input (x11.cpp), and the
// waits for another client: the clipboard's fetches and its server time,
// the manager at exit, the lease's holder, a first copy still starting.
//
// While one of those waits for its answer no program code runs: requests
// of other clients are answered (serve.h), the registry of copies follows
// its owner (copies.h), and every other event is kept for the event table,
// which takes those first.  Nothing this file calls waits, so no wait ever
// runs inside another.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>

namespace plat::x11 {

// Blocks until the socket has data, or now_ms() reaches until (UINT64_MAX:
// no bound of the caller's) or the nearest deadline of an INCR transfer we
// serve; the transfers past theirs are then dropped.  True when data came.
bool wait_socket(uint64_t until);

// What an event is to the wait that reads it: not its own (answered, or
// kept for the event table), its own and it goes on, its own and the end.
enum class Take { No, Yes, Done };

// Waits until mine() says Done, or now_ms() reaches deadline(), looked at
// before every event so that a flood of them does not stretch the wait;
// false then, or when the connection broke.
bool wait_for(const std::function<Take(const xcb_generic_event_t*)>& mine, const std::function<uint64_t()>& deadline);

// Waits for the server's answer to the request of this sequence number
// until now_ms() reaches until, meanwhile as wait_for, except that an
// event mine() takes is dropped: a reply of hundreds of MiB is read as it
// comes, and never past the bound.  True when the server answered:
// *reply is then its reply (the caller's to free), or null for an error.
// False at the bound, or when the connection broke; a reply that comes
// later is thrown away.
bool wait_reply(unsigned sequence, uint64_t until, const std::function<Take(const xcb_generic_event_t*)>& mine,
                void** reply);

// A server time of now, waited for as above; CurrentTime when the server
// does not say within the bound.
xcb_timestamp_t server_time();

// An event that a wait kept for the event table, oldest first; null when
// none is left.
xcb_generic_event_t* take_kept();

}  // namespace plat::x11
