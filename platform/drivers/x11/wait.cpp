// wait.cpp: blocking on the socket, and the waits for other clients that
// read the events themselves.  See the header for what goes on meanwhile.
#include "wait.h"

#include <poll.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "connection.h"
#include "copies.h"
#include "serve.h"

namespace plat::x11 {

namespace {

// Keeps an event for the event table, merged where it can be; past the
// bound it is dropped, with one warning for the run.
void keep(xcb_generic_event_t* e) {
    Kept k = kept_add(g_x.kept, e);
    if (k == Kept::Kept) return;
    free(e);
    if (k != Kept::Dropped || g_x.kept_warned) return;
    g_x.kept_warned = true;
    if (g_x.warn)
        g_x.warn("display '" + g_x.display + "': more than " + std::to_string(kKeptLimit) +
                 " events came during one clipboard wait; the rest of them are dropped");
}

// An event during a wait that is not what the wait is for: requests for
// our selection, the INCR transfers we serve, pings, the lease and the
// registry of copies go on, the rest is kept for the event table.
void meanwhile(xcb_generic_event_t* e) {
    if (!serve_clipboard(e) && !ping_answered(e) && !serve_lease(e) && !copies_event(e)) return keep(e);
    free(e);
}

}  // namespace

bool wait_socket(uint64_t until) {
    if (uint64_t d = serve_deadline(); d && d < until) until = d;
    int timeout = -1;
    if (until != UINT64_MAX) {
        uint64_t t = now_ms();
        timeout = until > t ? static_cast<int>(std::min<uint64_t>(until - t, INT_MAX)) : 0;
    }
    pollfd p{g_x.fd, POLLIN, 0};
    int r = ::poll(&p, 1, timeout);
    if (r == 0) serve_expire();
    return r > 0;
}

bool wait_for(const std::function<Take(const xcb_generic_event_t*)>& mine, const std::function<uint64_t()>& deadline) {
    bool done = false;
    xcb_flush(g_x.c);
    while (!done && !broken()) {
        uint64_t t = now_ms(), until = deadline();
        if (t >= until) break;
        serve_expire();
        xcb_generic_event_t* e = xcb_poll_for_event(g_x.c);
        if (!e) {
            wait_socket(until);
            continue;
        }
        Take take = mine(e);
        if (take == Take::No) meanwhile(e);
        else free(e);
        done = take == Take::Done;
    }
    // Events kept, or read along with replies: the poll has work.
    after_reply();
    return done;
}

bool wait_reply(unsigned sequence, uint64_t until, const std::function<Take(const xcb_generic_event_t*)>& mine,
                void** reply) {
    *reply = nullptr;
    bool came = false;
    xcb_flush(g_x.c);
    // The reply, if xcb has it already.
    auto take_reply = [&] {
        xcb_generic_error_t* error = nullptr;
        if (!xcb_poll_for_reply(g_x.c, sequence, reply, &error)) return false;
        free(error);
        return true;
    };
    while (!came && !broken() && now_ms() < until) {
        serve_expire();
        if (take_reply()) {
            came = !broken();
        } else if (xcb_generic_event_t* e = xcb_poll_for_event(g_x.c)) {  // reads the socket, without blocking
            if (mine(e) == Take::No) meanwhile(e);
            else free(e);
        } else if (take_reply()) {
            // That read brought the reply along: the socket, waited on, would not wake for it.
            came = !broken();
        } else {
            wait_socket(until);
        }
    }
    if (!came) {
        free(*reply);
        *reply = nullptr;
        xcb_discard_reply(g_x.c, sequence);
    }
    after_reply();
    return came;
}

// From the PropertyNotify of an empty append to our selection window.
xcb_timestamp_t server_time() {
    xcb_window_t win = g_x.clipboard.win;
    xcb_change_property(g_x.c, XCB_PROP_MODE_APPEND, win, atom(A_SELECTION_TIME), XCB_ATOM_INTEGER, 32, 0, nullptr);
    xcb_timestamp_t t = XCB_CURRENT_TIME;
    uint64_t until = now_ms() + kNotifyTimeoutMs;
    wait_for(
        [&](const xcb_generic_event_t* e) {
            auto p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
            if ((e->response_type & 0x7F) != XCB_PROPERTY_NOTIFY || p->window != win) return Take::No;
            if (p->atom != atom(A_SELECTION_TIME)) return Take::Yes;
            t = p->time;
            return Take::Done;
        },
        [&] { return until; });
    return t;
}

xcb_generic_event_t* take_kept() { return kept_take(g_x.kept); }

}  // namespace plat::x11
