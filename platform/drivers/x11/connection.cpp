// connection.cpp: opening the display, the checks that it can show a
// 32-bit framebuffer as it is, MIT-SHM, and the batch of atoms; and the
// driver's state, defined here, below every part that uses it.
#include "connection.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <xcb/shm.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "driver.h"

namespace plat::x11 {

// Opens the X connection and fills g_x, the shared state the rest of the driver works from.
// connect runs in a fixed order: open the display, find the screen, check its pixel layout, intern
// the atoms, probe shared memory, start the clock. Once xcb_connect has been called, each failure
// goes through disconnect, so that no half-open connection stays in g_x. The request helpers at
// the end use g_x.c directly and so need a connect that succeeded.
X11Data g_x;

namespace {

// The position in this table is the index into g_x.atoms: intern_atoms stores the atom of name i
// at place i.
const char* const kAtomNames[] = {
#define PLAT_X11_ATOM_NAME(id, name) name,
    PLAT_X11_ATOMS(PLAT_X11_ATOM_NAME)
#undef PLAT_X11_ATOM_NAME
};

const char* connection_error(int code) {
    switch (code) {
        case XCB_CONN_ERROR: return "the connection failed (no server there, or it refused us)";
        case XCB_CONN_CLOSED_EXT_NOTSUPPORTED: return "an extension is not supported";
        case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return "out of memory";
        case XCB_CONN_CLOSED_REQ_LEN_EXCEED: return "a request was too long";
        case XCB_CONN_CLOSED_PARSE_ERR: return "the display name does not parse";
        case XCB_CONN_CLOSED_INVALID_SCREEN: return "the display has no such screen";
        default: return "the connection failed";
    }
}

// The framebuffer's pixels are 0x00RRGGBB words: the screen must take them
// as they are (depth 24 in 32 bits, TrueColor, red at the top).
bool pixels_fit(const xcb_setup_t* setup, const xcb_screen_t* s) {
    // Least significant byte first, the pixel 0x00FF8040 lies in memory as 40 80 FF 00.
    if (s->root_depth != 24) return false;
    bool bpp32 = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == 24) bpp32 = f.data->bits_per_pixel == 32;
    if (!bpp32 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    // The screen gives its root visual only by id; the class and colour masks have to be looked up
    // in the lists by depth.
    for (auto d = xcb_screen_allowed_depths_iterator(s); d.rem; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == s->root_visual)
                return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xFF0000 &&
                       v.data->green_mask == 0xFF00 && v.data->blue_mask == 0xFF;
    return false;
}

// False when the server refused any of them: without its atoms no window
// could be closed or named, nor the clipboard served.
bool intern_atoms() {
    // All requests go out before the first reply is awaited, so the batch costs about one round
    // trip, not one per name.
    xcb_intern_atom_cookie_t cookies[kAtomCount];
    for (int i = 0; i < kAtomCount; ++i)
        cookies[i] = xcb_intern_atom(g_x.c, 0, static_cast<uint16_t>(strlen(kAtomNames[i])), kAtomNames[i]);
    bool all = true;
    for (int i = 0; i < kAtomCount; ++i) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> r(xcb_intern_atom_reply(g_x.c, cookies[i], nullptr),
                                                                   free);
        g_x.atoms[i] = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
        // A failure doesn't end the loop: every cookie's reply still has to be collected and
        // freed.
        all = all && g_x.atoms[i] != XCB_ATOM_NONE;
    }
    return all;
}

// MIT-SHM is used only when a segment of ours can be attached: a remote
// server offers the extension but cannot reach our memory.
bool shm_works() {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(g_x.c, &xcb_shm_id);
    if (!ext || !ext->present) return false;
    int id = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
    if (id < 0) return false;
    bool ok = false;
    void* addr = shmat(id, nullptr, 0);
    if (addr != reinterpret_cast<void*>(-1)) {
        xcb_shm_seg_t seg = xcb_generate_id(g_x.c);
        // The checked form waits for the server's verdict, so a refusal arrives here and not later
        // as an event. A broken connection also yields no error, which connect tests for right
        // afterwards.
        xcb_generic_error_t* e = xcb_request_check(g_x.c, xcb_shm_attach_checked(g_x.c, seg, id, 0));
        ok = !e;
        free(e);
        if (ok) xcb_shm_detach(g_x.c, seg);
        shmdt(addr);
    }
    // Runs even when shmat failed: a System V segment would otherwise outlive the process.
    shmctl(id, IPC_RMID, nullptr);
    return ok;
}

}  // namespace

bool connect(const std::string& display, std::string* err) {
    // Resets only the Connection part of g_x; the other members keep their values.
    static_cast<Connection&>(g_x) = Connection{};
    const char* env = getenv("DISPLAY");
    g_x.display = !display.empty() ? display : env ? env : "";
    if (g_x.display.empty()) {
        *err = "no display given (--display=NAME, or DISPLAY)";
        return false;
    }
    int screen = 0;
    g_x.c = xcb_connect(g_x.display.c_str(), &screen);
    // xcb_connect returns an object even on failure, and that too must be released, hence the
    // disconnect.
    if (int code = xcb_connection_has_error(g_x.c)) {
        *err = "cannot open display '" + g_x.display + "': " + connection_error(code);
        disconnect();
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(g_x.c);
    auto it = xcb_setup_roots_iterator(setup);
    // A screen number past the last root leaves it.rem at 0, and so a null screen.
    for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
    g_x.screen = it.rem ? it.data : nullptr;
    if (!g_x.screen || !pixels_fit(setup, g_x.screen)) {
        *err = "display '" + g_x.display + "': its screen is not 24-bit TrueColor in 32-bit pixels";
        disconnect();
        return false;
    }
    g_x.fd = xcb_get_file_descriptor(g_x.c);
    // The server's limit counts 4-byte units: 65535 becomes 262140 bytes.
    g_x.max_request = xcb_get_maximum_request_length(g_x.c) * 4;
    // If the connection itself broke, the check further down reports that instead of a refusal.
    if (!intern_atoms() && !xcb_connection_has_error(g_x.c)) {
        *err = "display '" + g_x.display + "': the server refused to intern the atoms the program needs";
        disconnect();
        return false;
    }
    g_x.shm = shm_works();
    if (xcb_connection_has_error(g_x.c)) {
        *err = "display '" + g_x.display + "': the connection broke while it opened";
        disconnect();
        return false;
    }
    clock_gettime(CLOCK_MONOTONIC, &g_x.epoch);
    return true;
}

void disconnect() {
    if (g_x.c) xcb_disconnect(g_x.c);
    g_x.c = nullptr;
    g_x.screen = nullptr;
    g_x.fd = -1;
}

// Once true it stays true, even after disconnect has nulled g_x.c.
bool broken() {
    if (!g_x.broken && g_x.c && xcb_connection_has_error(g_x.c)) g_x.broken = true;
    return g_x.broken;
}

// Waiting for a reply can move events from the socket into xcb's own queue, where polling the
// descriptor no longer shows them.
void after_reply() { g_poll_due.store(true); }

// None means either no owner or a failed request; callers can't tell which.
xcb_window_t selection_owner(xcb_atom_t selection) {
    xcb_get_selection_owner_reply_t* r =
        xcb_get_selection_owner_reply(g_x.c, xcb_get_selection_owner(g_x.c, selection), nullptr);
    after_reply();
    xcb_window_t owner = r ? r->owner : xcb_window_t{XCB_NONE};
    free(r);
    return owner;
}

// A limit of 8 asks for 3 units, 12 bytes. With del set, the server deletes the property only when
// nothing is left unread. The result is null if the request failed.
Property get_property(xcb_window_t w, xcb_atom_t prop, bool del, size_t limit) {
    // In 32-bit units, one more than the limit so that a larger item shows.
    uint32_t units = static_cast<uint32_t>(limit / 4 + 1);
    xcb_get_property_cookie_t c = xcb_get_property(g_x.c, del, w, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, units);
    return Property(xcb_get_property_reply(g_x.c, c, nullptr), free);
}

// The length is sent in elements: 12 bytes at format 32 are 3. The format must be 8, 16 or 32.
void put_property(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type, uint8_t format, const void* data, size_t bytes) {
    xcb_change_property(g_x.c, XCB_PROP_MODE_REPLACE, w, prop, type, format,
                        static_cast<uint32_t>(bytes / (format / 8)), data);
}

// The nanosecond part may be negative: from 3.9 s to 5.1 s gives 2000 - 800 = 1200.
uint32_t now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint32_t>((t.tv_sec - g_x.epoch.tv_sec) * 1000 + (t.tv_nsec - g_x.epoch.tv_nsec) / 1000000);
}

}  // namespace plat::x11
