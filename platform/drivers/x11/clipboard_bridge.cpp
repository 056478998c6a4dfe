// clipboard_bridge.cpp: the CLIPBOARD selection, both ways (ICCCM 2): our
// selection window, the owner's changes, publishing ours at
// CloseClipboard and the handoff at the end.
//
// Serving our own is serve.cpp's, fetching another owner's fetch.cpp's,
// and every wait for another client goes through wait.cpp, which answers
// requests for our selection and pings meanwhile and keeps other events
// for the event table, so that no program code runs inside a clipboard
// call.  The rules without a server live in clipboard_targets (names),
// clipboard_transfer (fetch and INCR state) and clipboard_kept.
#include "clipboard_bridge.h"

#include <xcb/xfixes.h>

#include <cstdlib>
#include <vector>

#include "connection.h"
#include "driver_calls.h"
#include "fetch.h"
#include "follow.h"
#include "wait.h"

namespace plat::x11 {

namespace {

std::vector<xcb_atom_t> intern_all(const std::vector<OfferedTarget>& targets) {
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (const OfferedTarget& t : targets)
        cookies.push_back(xcb_intern_atom(g_x.c, 0, static_cast<uint16_t>(t.target.size()), t.target.data()));
    std::vector<xcb_atom_t> out;
    for (xcb_intern_atom_cookie_t k : cookies) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(g_x.c, k, nullptr);
        out.push_back(r ? r->atom : xcb_atom_t{XCB_ATOM_NONE});
        free(r);
    }
    return out;
}

// Another owner took CLIPBOARD: the core hears that another program emptied it.
void owner_changed() {
    Clipboard& clipboard = g_x.clipboard;
    clipboard.synced = false;
    clipboard.stalled = false;
    clipboard.retry.clear();
    clipboard.kept_bytes = 0;
    clipboard.converted.clear();
    clipboard.owning = false;
    clipboard.empty_due = !clip::foreign_empty(nullptr);
}

// The send-event flag: a client's SendEvent, not the server's own event.
bool sent_by_a_client(const xcb_generic_event_t* e) { return e->response_type & 0x80; }

// Whether the server still names our window the owner of CLIPBOARD.
bool still_owner() { return selection_owner(atom(A_CLIPBOARD)) == g_x.clipboard.win; }

void publish() {
    Clipboard& clipboard = g_x.clipboard;
    std::vector<UINT> formats;
    for (int i = 0; i < clip::format_count(); ++i)
        if (clip::data_of(clip::format_at(i))) formats.push_back(clip::format_at(i));
    clipboard.offered = targets_of_formats(formats, clip::get_format_name);
    clipboard.offered_atoms = intern_all(clipboard.offered);
    clipboard.converted.clear();
    xcb_timestamp_t t = server_time();
    xcb_set_selection_owner(g_x.c, clipboard.win, atom(A_CLIPBOARD), t);
    clipboard.owning = still_owner();
    clipboard.owned_at = t;
}

// A clipboard manager, if there is one, is asked to keep what we own.
void hand_to_manager() {
    if (!g_x.clipboard.owning || broken()) return;
    if (selection_owner(atom(A_CLIPBOARD_MANAGER)) == XCB_WINDOW_NONE) return;
    xcb_atom_t prop = next_property();
    xcb_convert_selection(g_x.c, g_x.clipboard.win, atom(A_CLIPBOARD_MANAGER), atom(A_SAVE_TARGETS), prop,
                          XCB_CURRENT_TIME);
    uint64_t until = now_ms() + kSaveTimeoutMs;
    wait_for(
        [&](const xcb_generic_event_t* e) {
            auto n = reinterpret_cast<const xcb_selection_notify_event_t*>(e);
            if ((e->response_type & 0x7F) != XCB_SELECTION_NOTIFY) return Take::No;
            return n->selection == atom(A_CLIPBOARD_MANAGER) && n->target == atom(A_SAVE_TARGETS) ? Take::Done
                                                                                                   : Take::Yes;
        },
        [&] { return until; });
}

}  // namespace

void clipboard_init() {
    g_x.clipboard = Clipboard{};
    Clipboard& clipboard = g_x.clipboard;
    g_x.kept = KeptEvents{};
    g_x.kept_warned = false;
    g_x.kept.close_type = atom(A_WM_PROTOCOLS);
    g_x.kept.close_protocol = atom(A_WM_DELETE_WINDOW);
    clipboard.incr.chunk = chunk_for(g_x.max_request);
    clipboard.win = xcb_generate_id(g_x.c);
    uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(g_x.c, XCB_COPY_FROM_PARENT, clipboard.win, g_x.screen->root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(g_x.c, &xcb_xfixes_id);
    if (ext && ext->present) {
        free(xcb_xfixes_query_version_reply(g_x.c, xcb_xfixes_query_version(g_x.c, 4, 0), nullptr));
        clipboard.xfixes_event = ext->first_event;
        xcb_xfixes_select_selection_input(g_x.c, clipboard.win, atom(A_CLIPBOARD),
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    }
}

void clipboard_exit() {
    hand_to_manager();
    // Events kept by a wait are never handled once the display is gone.
    kept_clear(g_x.kept);
}

void clipboard_changed() {
    g_x.clipboard.dirty = true;
    g_x.clipboard.converted.clear();
}

void clipboard_closed() {
    Clipboard& clipboard = g_x.clipboard;
    if (clipboard.empty_due) clipboard.empty_due = !clip::foreign_empty(nullptr);
    if (!clipboard.dirty || broken()) return;
    clipboard.dirty = false;
    publish();
}

void clipboard_event(const xcb_generic_event_t* e) {
    const Clipboard& clipboard = g_x.clipboard;
    uint8_t type = e->response_type & 0x7F;
    if (sent_by_a_client(e)) {
        // Only the server clears a selection or reports its owner: a forged one
        // must not make us drop the user's clipboard.
    } else if (type == XCB_SELECTION_CLEAR) {
        auto c = reinterpret_cast<const xcb_selection_clear_event_t*>(e);
        if (c->selection == atom(A_CLIPBOARD) && clipboard.owning && c->time >= clipboard.owned_at && !still_owner())
            owner_changed();
    } else if (clipboard.xfixes_event && type == clipboard.xfixes_event + XCB_XFIXES_SELECTION_NOTIFY) {
        auto n = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(e);
        if (n->selection == atom(A_CLIPBOARD) && n->owner != clipboard.win && !(clipboard.owning && still_owner())) {
            owner_changed();
            follow_owner(n->owner);
        }
    }
    // A SelectionNotify here answers a request that timed out: nothing waits for it.
}

}  // namespace plat::x11
