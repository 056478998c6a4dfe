// present.h: showing a rectangle of a framebuffer in its X window, through
// a shared memory segment where the server can reach ours (MIT-SHM) and as
// plain PutImage requests in strips within the request limit otherwise.
// A window's segment is its Surface (state.h).
#pragma once

#include <xcb/xcb.h>

#include <cstdint>

#include "driver_calls.h"
#include "state.h"

namespace plat::x11 {

void present(xcb_window_t window, xcb_gcontext_t gc, Surface* s, const Framebuffer& fb, const Rect& r);

void surface_free(Surface* s);

}  // namespace plat::x11
