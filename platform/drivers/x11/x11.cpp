// x11.cpp: the driver table: the poll, the wait, and the end of the
// display.
//
// The poll runs when the watching thread has raised the core's flag (data
// on the socket, or a presentation due), and from every GetMessage: it
// handles what xcb already read, reads the socket once without waiting,
// and presents the damage when kPresentMs have passed.  The wait presents
// at once and blocks in poll() on the socket until the nearest deadline.
#include "x11.h"

#include <poll.h>

#include <cstdlib>

#include "clipboard_bridge.h"
#include "connection.h"
#include "copies.h"
#include "driver_calls.h"
#include "events.h"
#include "toplevel.h"
#include "watch.h"

namespace plat::x11 {

namespace {

struct State {
    Config config;
    uint32_t last_present = 0;
    bool loss_told = false;       // the close request for a lost display went out
};

State g;

// The display went away: the program is asked to close, once, and told why.
// True while it still has that request to handle.
bool lost() {
    if (!broken()) return false;
    if (g.loss_told) return false;
    g.loss_told = true;
    if (g.config.warn) g.config.warn("display '" + g_x.display + "': the connection to the X server broke; closing");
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
    if (now - g.last_present >= static_cast<uint32_t>(kPresentMs)) {
        g.last_present = now;
        present_damage();
        if (!broken()) xcb_flush(g_x.c);
    }
}

// Milliseconds until the nearest deadline of the hooks, or -1.
int timeout() {
    if (!g_hooks.deadline) return -1;
    int64_t d = g_hooks.deadline();
    if (d < 0) return -1;
    int64_t left = d - now_ms();
    return left < 0 ? 0 : static_cast<int>(left);
}

bool wait() {
    g.last_present = now_ms();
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
    pollfd p{g_x.fd, POLLIN, 0};
    int r = ::poll(&p, 1, timeout());
    watch_waiting(false);
    if (r == 0 && g_hooks.expired) g_hooks.expired();
    read_events();
    lost();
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
    g = State{};
    g.config = config;
    if (!connect(config.display, err)) return nullptr;
    if (!watch_start(g_x.fd)) {
        *err = "display '" + g_x.display + "': cannot start watching the connection";
        disconnect();
        return nullptr;
    }
    toplevel_init(config.module_name.c_str(), config.warn);
    copies_open(config.module_name, config.warn);
    clipboard_init(config.warn);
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
