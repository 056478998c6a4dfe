// present.cpp: MIT-SHM and PutImage presentation.
//
// The server copies from the segment when it handles the request, so a
// later drawing may already be in the segment by then: the picture is at
// most newer, never older, and that drawing's own damage follows anyway.
#include "present.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "connection.h"

namespace plat::x11 {

namespace {

// A request of at most this much pixel data, so that other clients get
// their turn while a large picture goes out.
constexpr uint32_t kStripBytes = 256 * 1024;

// A segment holds any picture that fits in it, laid out at the picture's
// own width: a burst of resizes makes a new one only when the picture
// outgrows it (with room to spare) or needs far less, each new one a round
// trip, at most one a presentation.
bool surface_fit(Surface* s, int w, int h) {
    size_t need = static_cast<size_t>(w) * h * 4;
    if (s->seg && s->bytes >= need && s->bytes / 4 <= need) return true;
    surface_free(s);
    size_t bytes = need + need / 2;
    int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* addr = shmat(id, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    xcb_shm_seg_t seg = xcb_generate_id(g_x.c);
    xcb_generic_error_t* e = xcb_request_check(g_x.c, xcb_shm_attach_checked(g_x.c, seg, id, 0));
    after_reply();
    // Gone from the system once both sides have let go.
    shmctl(id, IPC_RMID, nullptr);
    if (e) {
        free(e);
        shmdt(addr);
        return false;
    }
    *s = Surface{bytes, id, seg, static_cast<uint32_t*>(addr)};
    return true;
}

void present_shm(xcb_window_t window, xcb_gcontext_t gc, Surface* s, const Framebuffer& fb, const Rect& r) {
    for (int y = r.y0; y < r.y1; ++y) {
        size_t off = static_cast<size_t>(y) * fb.width + r.x0;
        memcpy(s->pixels + off, fb.px.data() + off, static_cast<size_t>(r.x1 - r.x0) * 4);
    }
    xcb_shm_put_image(g_x.c, window, gc, static_cast<uint16_t>(fb.width), static_cast<uint16_t>(fb.height),
                      static_cast<uint16_t>(r.x0), static_cast<uint16_t>(r.y0), static_cast<uint16_t>(r.x1 - r.x0),
                      static_cast<uint16_t>(r.y1 - r.y0), static_cast<int16_t>(r.x0), static_cast<int16_t>(r.y0), 24,
                      XCB_IMAGE_FORMAT_Z_PIXMAP, 0, s->seg, 0);
}

void present_put(xcb_window_t window, xcb_gcontext_t gc, const Framebuffer& fb, const Rect& r) {
    const int w = r.x1 - r.x0;
    const uint32_t row_bytes = static_cast<uint32_t>(w) * 4;
    const uint32_t limit = std::min(kStripBytes, g_x.max_request - 64);
    const int rows = std::max<int>(1, static_cast<int>(limit / row_bytes));
    std::vector<uint32_t> strip(static_cast<size_t>(w) * rows);
    for (int y = r.y0; y < r.y1; y += rows) {
        int n = std::min(rows, r.y1 - y);
        for (int i = 0; i < n; ++i)
            memcpy(strip.data() + static_cast<size_t>(i) * w, fb.px.data() + static_cast<size_t>(y + i) * fb.width + r.x0,
                   row_bytes);
        xcb_put_image(g_x.c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, static_cast<uint16_t>(w), static_cast<uint16_t>(n),
                      static_cast<int16_t>(r.x0), static_cast<int16_t>(y), 0, 24, row_bytes * n,
                      reinterpret_cast<const uint8_t*>(strip.data()));
    }
}

}  // namespace

void present(xcb_window_t window, xcb_gcontext_t gc, Surface* s, const Framebuffer& fb, const Rect& r) {
    if (r.empty() || broken()) return;
    if (g_x.shm && surface_fit(s, fb.width, fb.height)) {
        present_shm(window, gc, s, fb, r);
        return;
    }
    // A segment refused once (out of segments, or the server cannot reach
    // it) is not tried again on every presentation.
    g_x.shm = false;
    present_put(window, gc, fb, r);
}

void surface_free(Surface* s) {
    if (s->seg && !broken()) xcb_shm_detach(g_x.c, s->seg);
    if (s->pixels) shmdt(s->pixels);
    *s = Surface{};
}

}  // namespace plat::x11
