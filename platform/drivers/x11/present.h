// present.h: showing a rectangle of a framebuffer in its X window, through
// a shared memory segment where the server can reach ours (MIT-SHM) and as
// plain PutImage requests in strips within the request limit otherwise.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>

#include "driver_calls.h"

namespace plat::x11 {

struct Surface {
    int width = 0, height = 0;     // of the segment
    int shmid = -1;
    uint32_t seg = 0;              // xcb_shm_seg_t; 0 while none is attached
    uint32_t* pixels = nullptr;    // our mapping of the segment
};

void present(xcb_window_t window, xcb_gcontext_t gc, Surface* s, const Framebuffer& fb, const Rect& r);

void surface_free(Surface* s);

}  // namespace plat::x11
