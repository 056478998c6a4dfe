// x11.cpp: the driver table: the poll, the wait, and the end of the
// display.
//
// The poll runs when the watching thread has raised the core's flag (data
// on the socket, or a presentation due), and from every GetMessage: it
// handles what xcb already read, reads the socket once without waiting,
// and presents the damage when kPresentMs have passed.  The wait presents
// at once and blocks on the socket (wait.h) until the nearest deadline.
// The driver's state is g_x (state.h).
#include "x11.h"

#include <cstdlib>

#include "clipboard_bridge.h"
#include "connection.h"
#include "copies.h"
#include "driver_calls.h"
#include "events.h"
#include "fetch.h"
#include "follow.h"
#include "join.h"
#include "lease.h"
#include "toplevel.h"
#include "wait.h"
#include "watch.h"

namespace plat::x11 {

namespace {

// The display went away: the program is asked to close, once, and told why.
// True while it still has that request to handle.
bool lost() {
    if (!broken()) return false;
    if (g_x.loss_told) return false;
    g_x.loss_told = true;
    if (g_x.warn) g_x.warn("display '" + g_x.display + "': the connection to the X server broke; closing");
    HWND w = main_window();
    if (w) input::close(w);
    return w != 0;
}

// The number of events handled.
int read_events() {
    g_poll_due.store(false);
    if (broken()) return 0;
    int n = handle_queued();
    n += handle_available();
    watch_polled();
    return n;
}

void poll_events() {
    read_events();
    lost();
    uint32_t now = now_ms();
    if (now - g_x.last_present >= static_cast<uint32_t>(kPresentMs)) {
        g_x.last_present = now;
        present_damage();
        if (!broken()) xcb_flush(g_x.c);
    }
    follow_due();
}

bool wait() {
    g_x.last_present = now_ms();
    if (broken()) return lost();
    // Another client destroyed our last window, or the server refused the
    // main one and the program still waits after its close request: no
    // input can come to a window that is not there.
    if (toplevel_orphaned() || toplevel_main_refused()) return false;
    // A flush may read events that the socket then no longer shows: what
    // they brought goes to the core before anything blocks.
    xcb_flush(g_x.c);
    if (read_events() > 0 || lost()) return true;
    watch_waiting(true);
    wait_socket(follow_deadline());
    watch_waiting(false);
    read_events();
    lost();
    follow_due();
    return true;
}

const Driver kDriver = {
    .name = "x11",
    .wait = wait,
    .poll = poll_events,
    .now_ms = now_ms,
    .paint_stalled = null::paint_stalled,
    .present = toplevel_present,
    .caption = toplevel_caption,
    .geometry = toplevel_geometry,
    .destroyed = toplevel_destroyed,
    .cascade_step = toplevel_cascade_step,
    .clipboard_changed = clipboard_changed,
    .clipboard_sync = clipboard_sync,
    .clipboard_render = clipboard_render,
    .clipboard_closed = clipboard_closed,
    .clipboard_lock = copies_clipboard_lock,
    .clipboard_unlock = copies_clipboard_unlock,
    .copies_join = copies_join,
    .class_registered = copies_class_registered,
    .class_find = copies_class_find,
    .class_missing = copies_class_missing,
};

}  // namespace

bool probe(const Config& config, std::string* why) {
    if (!config.display.empty() || getenv("DISPLAY")) return true;
    *why = "no display (DISPLAY is not set)";
    return false;
}

const Driver* open(const Config& config, std::string* err) {
    g_x.module_name = config.module_name;
    g_x.warn = config.warn;
    g_x.last_present = 0;
    g_x.loss_told = false;
    if (!connect(config.display, err)) return nullptr;
    if (!watch_start(g_x.fd)) {
        *err = "display '" + g_x.display + "': cannot start watching the connection";
        disconnect();
        return nullptr;
    }
    toplevel_init();
    copies_open();
    clipboard_init();
    follow_init(config.follow_clipboard);
    return &kDriver;
}

const Driver* driver() { return &kDriver; }

void close() {
    clipboard_exit();
    watch_stop();
    toplevel_free_all();
    disconnect();
}

}  // namespace plat::x11
