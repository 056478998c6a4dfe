// connection.h: the process's one connection to the X server (its record
// and its atoms are in state.h), opened with the atoms interned in one
// batch, and the small requests every part makes.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "state.h"

namespace plat::x11 {

// Opens the display (empty: $DISPLAY), checks that it can show our
// framebuffers and interns the atoms; false with a one-line reason.
bool connect(const std::string& display, std::string* err);
void disconnect();

// True once the connection has broken; then nothing more is sent.
bool broken();

// Call after waiting for a reply on the program's thread: xcb may have
// read events with it, which the watching thread cannot see.
void after_reply();

// Milliseconds of a monotonic clock since the connection opened.
uint32_t now_ms();

// The owner of a selection as the server says, None when it has none or
// does not answer.
xcb_window_t selection_owner(xcb_atom_t selection);

using Property = std::unique_ptr<xcb_get_property_reply_t, decltype(&free)>;

// A window's property, deleted with del: at most limit bytes, and one
// unit more, so that a larger item shows.
Property get_property(xcb_window_t w, xcb_atom_t prop, bool del, size_t limit);
// Replaces a window's property with bytes of data.  Not flushed.
void put_property(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type, uint8_t format, const void* data, size_t bytes);

}  // namespace plat::x11
