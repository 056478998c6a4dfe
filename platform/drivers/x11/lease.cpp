// lease.cpp: the display-wide clipboard hold among our programs.
//
// The hold is a lease: the selection _PLAT_CLIPBOARD_OPEN, taken (under a
// grab, when nobody owns it) by the copy's hidden window (copies.cpp) at an
// OpenClipboard and kept after CloseClipboard, so that the next open of the
// same program sends nothing.  Another program of ours asks for it with a
// conversion to _PLAT_CLIPBOARD_RELEASE; the holder gives it up if its
// clipboard is closed and refuses while it is open (serve.cpp answers, as
// it answers every request).  A holder that does not answer within
// kLeaseAnswerMs fails the open; its answer, late, is told from the next
// request's by the request's time.
#include "lease.h"

#include "connection.h"
#include "copies.h"
#include "wait.h"

namespace plat::x11 {

namespace {

// How long an OpenClipboard waits for the lease's holder, in all.
constexpr uint32_t kLeaseAnswerMs = 1000;

// Under a grab: the lease ours if nobody holds it.  Who held it.
xcb_window_t take_lease_if_free(xcb_window_t window) {
    xcb_atom_t sel = g_x.copies.atoms[kClipboardOpen];
    xcb_grab_server(g_x.c);
    xcb_window_t holder = selection_owner(sel);
    if (holder == XCB_NONE) xcb_set_selection_owner(g_x.c, window, sel, XCB_CURRENT_TIME);
    xcb_ungrab_server(g_x.c);
    xcb_flush(g_x.c);
    return holder;
}

enum class Answer { Released, Refused, NoHolder, Silent };

// Asks the lease's holder to give it up, waiting until the deadline.  The
// request's time tells its answer from a late one to an earlier request.
Answer ask_release(xcb_window_t window, uint64_t until) {
    xcb_atom_t lease = g_x.copies.atoms[kClipboardOpen], release = g_x.copies.atoms[kRelease];
    const xcb_timestamp_t asked = server_time();
    xcb_convert_selection(g_x.c, window, lease, release, release, asked);
    Answer a = Answer::Silent;
    wait_for(
        [&](const xcb_generic_event_t* ev) {
            if ((ev->response_type & 0x7F) != XCB_SELECTION_NOTIFY) return Take::No;
            auto n = reinterpret_cast<const xcb_selection_notify_event_t*>(ev);
            if (n->requestor != window || n->selection != lease || n->time != asked) return Take::No;
            // The server's own notice (not sent by a client) says nobody held it.
            bool sent = ev->response_type & 0x80;
            a = !sent ? Answer::NoHolder : n->property == XCB_NONE ? Answer::Refused : Answer::Released;
            return Take::Done;
        },
        [&] { return until; });
    if (a == Answer::Released) xcb_delete_property(g_x.c, window, release);
    return a;
}

}  // namespace

bool copies_clipboard_lock() {
    xcb_window_t window = copies_window();
    if (!window) return true;
    Lease& lease = g_x.lease;
    // Only we give our lease away: holding it, we know without asking.
    if (lease.held) return lease.open = true;
    uint64_t until = now_ms() + kLeaseAnswerMs;
    // A holder that gave it up may see it taken by a third before we look
    // again: that one is asked in turn, within the same time.
    while (now_ms() < until) {
        xcb_window_t holder = take_lease_if_free(window);
        if (holder == XCB_NONE || holder == window) return lease.held = lease.open = true;
        Answer a = ask_release(window, until);
        if (a == Answer::Refused || a == Answer::Silent) return false;
    }
    return false;
}

void copies_clipboard_unlock() { g_x.lease.open = false; }

}  // namespace plat::x11
