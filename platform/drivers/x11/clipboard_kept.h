// clipboard_kept.h: the events a clipboard wait keeps for the event table,
// bounded whatever other clients send meanwhile.
//
// What can be merged is: an expose into the window's kept exposure (the
// rectangle around both, marked as sent by a client: it may hold more
// than the exposure of our own map), a configure into the window's kept one (the last
// says all), a move into a move just kept for the same window, a close
// request into the window's kept one.  Every other event counts against
// kKeptLimit; past it the event is dropped.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <deque>
#include <unordered_map>

namespace plat::x11 {

constexpr size_t kKeptLimit = 4096;

struct KeptEvents {
    std::deque<xcb_generic_event_t*> queue;  // oldest first
    uint64_t taken = 0;                      // events taken from the front so far
    // (type << 32 | window) of a kept mergeable event: its place, counted from the start.
    std::unordered_map<uint64_t, uint64_t> mergeable;
    xcb_atom_t close_type = 0, close_protocol = 0;  // WM_PROTOCOLS, WM_DELETE_WINDOW
};

enum class Kept : uint8_t { Kept, Merged, Dropped };

// Keeps e (the caller's to free unless Kept), merges it, or drops it.
Kept kept_add(KeptEvents& k, xcb_generic_event_t* e);
// The oldest kept event, now the caller's; null when none is left.
xcb_generic_event_t* kept_take(KeptEvents& k);
// Frees everything kept.
void kept_clear(KeptEvents& k);

}  // namespace plat::x11
