// serve.cpp: answering other clients' requests (ICCCM 2).
//
// Start reading at serve_clipboard: a request for our CLIPBOARD is
// answered from the core's blocks at once, a large item by INCR, one chunk
// after each deletion of the requestor's property, so that nothing here
// waits.  A request from before we owned the selection, or in our own
// name, is refused.  The lease's release is answered as the holder of the
// lease (lease.cpp) must, and _NET_WM_PING as the window manager asks.
#include "serve.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "charset.h"
#include "driver_calls.h"
#include "connection.h"
#include "copies.h"
#include "toplevel.h"

namespace plat::x11 {

namespace {

// What one MULTIPLE request may ask: the pairs read (more: refused whole),
// the pairs converted and the bytes written at once (the rest: None).
constexpr size_t kMultipleRead = 4 << 20;
constexpr size_t kMultiplePairs = 1024;
constexpr size_t kMultipleBytes = 1 << 20;

uint64_t now() { return now_ms(); }

// Answers a conversion request of a selection we own: with the property
// that holds the data, or None to refuse it.  Not flushed.
void send_selection_notify(const xcb_selection_request_event_t& r, xcb_atom_t property) {
    // SendEvent takes 32 bytes, more than the event's own record.
    union {
        xcb_selection_notify_event_t n;
        char bytes[32];
    } ev;
    memset(&ev, 0, sizeof ev);
    xcb_selection_notify_event_t& n = ev.n;
    n.response_type = XCB_SELECTION_NOTIFY;
    n.time = r.time;
    n.requestor = r.requestor;
    n.selection = r.selection;
    n.target = r.target;
    n.property = property;
    xcb_send_event(g_x.c, 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, ev.bytes);
}

// ---- Our CLIPBOARD ----

// The text of our CF_TEXT-like block, up to its NUL.
std::string_view text_of(UINT fmt) {
    HANDLE h = clip::data_of(fmt);
    const void* bytes = mem::peek(h);
    return cf_text_of(bytes, bytes ? mem::asked(h) : 0);
}

// TEXT leaves the encoding to the owner: Latin-1 when it holds it all.
bool text_as_latin1(const OfferedTarget& t) {
    return t.conv == Conversion::Latin1 || (t.conv == Conversion::Text && fits_latin1(text_of(t.fmt)));
}

// Our data of a target as its conversion gives it, made once per change;
// raw data is the block's own bytes.
SharedBytes converted(const OfferedTarget& t) {
    Clipboard& clipboard = g_x.clipboard;
    auto key = std::make_pair(t.fmt, t.conv);
    auto it = clipboard.converted.find(key);
    if (it != clipboard.converted.end()) return it->second;
    SharedBytes bytes;
    if (t.conv == Conversion::Raw) {
        HANDLE h = clip::data_of(t.fmt);
        bytes.data = mem::share(h);
        bytes.size = bytes.data ? mem::asked(h) : 0;
    } else {
        std::string_view text = text_of(t.fmt);
        Encoding enc = t.conv == Conversion::CompoundText ? Encoding::CompoundText
                       : text_as_latin1(t)                  ? Encoding::Latin1
                                                            : Encoding::Utf8;
        bytes = shared_bytes(std::make_shared<const std::string>(x_text_from_cf(text.data(), text.size(), enc)));
    }
    clipboard.converted[key] = bytes;
    return bytes;
}

// The type a target's data is sent as: the target itself for raw data,
// UTF8_STRING and the MIME type for UTF-8.
xcb_atom_t type_of(const OfferedTarget& t, xcb_atom_t target) {
    if (text_as_latin1(t)) return XCB_ATOM_STRING;
    if (t.conv == Conversion::Text) return atom(A_UTF8_STRING);
    return target;
}

void watch_requestor(xcb_window_t w) {
    uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(g_x.c, w, XCB_CW_EVENT_MASK, &mask);
}

void unwatch_requestor(xcb_window_t w) {
    if (incr_serving(g_x.clipboard.incr, w)) return;
    uint32_t mask = 0;
    xcb_change_window_attributes(g_x.c, w, XCB_CW_EVENT_MASK, &mask);
}

// Writes one target of ours into the requestor's property, at most *room
// bytes at once (counted down); false when we have no such target or it
// does not fit.  A large item goes by INCR, chunk by chunk from the event
// table: nothing here waits.
bool convert_one(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t prop, size_t* room) {
    Clipboard& clipboard = g_x.clipboard;
    if (target == atom(A_TARGETS)) {
        std::vector<xcb_atom_t> list = {atom(A_TARGETS), atom(A_MULTIPLE), atom(A_TIMESTAMP), atom(A_SAVE_TARGETS)};
        list.insert(list.end(), clipboard.offered_atoms.begin(), clipboard.offered_atoms.end());
        if (list.size() * 4 > *room) return false;
        *room -= list.size() * 4;
        put_property(requestor, prop, XCB_ATOM_ATOM, 32, list.data(), list.size() * 4);
        return true;
    }
    if (target == atom(A_TIMESTAMP)) {
        put_property(requestor, prop, XCB_ATOM_INTEGER, 32, &clipboard.owned_at, 4);
        return true;
    }
    if (target == atom(A_SAVE_TARGETS)) {
        put_property(requestor, prop, atom(A_NULL_TYPE), 32, nullptr, 0);
        return true;
    }
    for (size_t i = 0; i < clipboard.offered.size(); ++i) {
        if (clipboard.offered_atoms[i] != target || !clip::data_of(clipboard.offered[i].fmt)) continue;
        SharedBytes data = converted(clipboard.offered[i]);
        xcb_atom_t type = type_of(clipboard.offered[i], target);
        if (!needs_incr(data.size)) {
            if (data.size > *room) return false;
            *room -= data.size;
            put_property(requestor, prop, type, 8, data.data.get(), data.size);
            return true;
        }
        watch_requestor(requestor);
        uint32_t size = static_cast<uint32_t>(data.size);
        put_property(requestor, prop, atom(A_INCR), 32, &size, 4);
        incr_start(clipboard.incr, requestor, prop, type, 8, std::move(data), now());
        return true;
    }
    return false;
}

// MULTIPLE: the requestor's property holds pairs of target and property;
// a pair we cannot convert, or past what one request may ask, gets None
// for its property (ICCCM 2.6.2).  A longer list is refused whole.
bool convert_multiple(xcb_window_t requestor, xcb_atom_t prop) {
    Property r = get_property(requestor, prop, false, kMultipleRead);
    if (!r || r->format != 32 || r->type != atom(A_ATOM_PAIR) || r->bytes_after) return false;
    size_t n = std::min(static_cast<size_t>(xcb_get_property_value_length(r.get())), kMultipleRead) / 4;
    std::vector<xcb_atom_t> pairs(n - n % 2);
    if (!pairs.empty()) memcpy(pairs.data(), xcb_get_property_value(r.get()), pairs.size() * 4);
    size_t room = kMultipleBytes;
    for (size_t i = 0; i < pairs.size(); i += 2) {
        bool meta = pairs[i] == atom(A_MULTIPLE);  // not inside itself
        bool asked_enough = i / 2 >= kMultiplePairs;
        if (!pairs[i + 1] || meta || asked_enough || !convert_one(requestor, pairs[i], pairs[i + 1], &room))
            pairs[i + 1] = XCB_ATOM_NONE;
    }
    put_property(requestor, prop, atom(A_ATOM_PAIR), 32, pairs.data(), pairs.size() * 4);
    return true;
}

// Whether a window is one of this process's (its id from our connection's range).
bool our_window(xcb_window_t w) {
    const xcb_setup_t* s = xcb_get_setup(g_x.c);
    return (w & ~s->resource_id_mask) == s->resource_id_base;
}

void serve(const xcb_selection_request_event_t& r) {
    const Clipboard& clipboard = g_x.clipboard;
    // A request in our own name (forged: we never ask ourselves) would have
    // us serve, watch and at last deselect our own window: not even answered.
    if (our_window(r.requestor)) return;
    // ICCCM: an owner refuses requests from before it owned the selection.
    bool ours = clipboard.owning && r.selection == atom(A_CLIPBOARD) && r.owner == clipboard.win &&
                (r.time == XCB_CURRENT_TIME || r.time >= clipboard.owned_at);
    // Old clients give no property: the target names it.
    xcb_atom_t prop = r.property ? r.property : r.target;
    bool ok = false;
    size_t room = SIZE_MAX;
    if (ours) ok = r.target == atom(A_MULTIPLE) ? r.property && convert_multiple(r.requestor, prop)
                                               : convert_one(r.requestor, r.target, prop, &room);
    send_selection_notify(r, ok ? prop : xcb_atom_t{XCB_ATOM_NONE});
    xcb_flush(g_x.c);
}

// A requestor deleted a property: the next chunk of an INCR transfer to it.
void deleted(const xcb_property_notify_event_t& e) {
    Chunk c = incr_deleted(g_x.clipboard.incr, e.window, e.atom, now());
    if (c.to) put_property(e.window, e.atom, c.to->type, c.to->format, c.data, c.size);
    else unwatch_requestor(e.window);
    xcb_flush(g_x.c);
}

// Whether an event is about our selection or a requestor we serve by INCR
// (events of other parts of the driver come here too).
bool serving_event(const xcb_generic_event_t* e) {
    uint8_t type = e->response_type & 0x7F;
    if (type == XCB_SELECTION_REQUEST)
        return reinterpret_cast<const xcb_selection_request_event_t*>(e)->selection == atom(A_CLIPBOARD);
    if (type == XCB_PROPERTY_NOTIFY) {
        auto p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
        return p->state == XCB_PROPERTY_DELETE && incr_serving(g_x.clipboard.incr, p->window);
    }
    if (type == XCB_DESTROY_NOTIFY)
        return incr_serving(g_x.clipboard.incr, reinterpret_cast<const xcb_destroy_notify_event_t*>(e)->window);
    return false;
}

// ---- The window manager's ping ----

void answer_ping(const xcb_client_message_event_t* e) {
    xcb_client_message_event_t reply = *e;
    reply.response_type = XCB_CLIENT_MESSAGE;
    reply.window = g_x.screen->root;
    xcb_send_event(g_x.c, 0, g_x.screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&reply));
    xcb_flush(g_x.c);
}

// ---- The lease ----

// The answer to a SelectionRequest for a selection of ours: property None
// refuses it.
void notify(const xcb_selection_request_event_t* e, xcb_atom_t property) {
    send_selection_notify(*e, property);
    xcb_flush(g_x.c);
}

// Another program asks for the lease: given up unless our clipboard is
// open.  Asked when we no longer hold it, we say so too: the asker looks
// again.  The property gets the empty NULL of a conversion done for its
// effect.
void answer_release(const xcb_selection_request_event_t* e) {
    Lease& lease = g_x.lease;
    if (lease.open) return notify(e, XCB_NONE);
    if (lease.held) {
        xcb_set_selection_owner(g_x.c, XCB_NONE, g_x.copies.atoms[kClipboardOpen], XCB_CURRENT_TIME);
        lease.held = false;
        ++lease.clears_due;
    }
    xcb_atom_t property = e->property ? e->property : e->target;
    xcb_change_property(g_x.c, XCB_PROP_MODE_REPLACE, e->requestor, property, atom(A_NULL_TYPE), 32, 0, nullptr);
    notify(e, property);
}

}  // namespace

bool serve_clipboard(const xcb_generic_event_t* e) {
    if (!serving_event(e)) return false;
    uint8_t type = e->response_type & 0x7F;
    if (type == XCB_SELECTION_REQUEST) serve(*reinterpret_cast<const xcb_selection_request_event_t*>(e));
    else if (type == XCB_PROPERTY_NOTIFY) deleted(*reinterpret_cast<const xcb_property_notify_event_t*>(e));
    else incr_drop_window(g_x.clipboard.incr, reinterpret_cast<const xcb_destroy_notify_event_t*>(e)->window);
    return true;
}

bool ping_answered(const xcb_generic_event_t* ev) {
    if ((ev->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
    auto e = reinterpret_cast<const xcb_client_message_event_t*>(ev);
    if (e->type != atom(A_WM_PROTOCOLS) || e->format != 32 || e->data.data32[0] != atom(A_NET_WM_PING) ||
        !toplevel_by_id(e->window))
        return false;
    answer_ping(e);
    return true;
}

bool serve_lease(const xcb_generic_event_t* ev) {
    xcb_window_t window = copies_window();
    if (!window) return false;
    const xcb_atom_t* atoms = g_x.copies.atoms;
    switch (ev->response_type & 0x7F) {
        case XCB_SELECTION_CLEAR: {
            auto e = reinterpret_cast<const xcb_selection_clear_event_t*>(ev);
            if (e->owner != window || e->selection != atoms[kClipboardOpen]) return false;
            // Our own giving up, or a stranger taking the lease from us.
            Lease& lease = g_x.lease;
            if (lease.clears_due) --lease.clears_due;
            else lease.held = false;
            return true;
        }
        case XCB_SELECTION_REQUEST: {
            auto e = reinterpret_cast<const xcb_selection_request_event_t*>(ev);
            if (e->owner != window) return false;
            if (e->selection == atoms[kClipboardOpen] && e->target == atoms[kRelease]) answer_release(e);
            else notify(e, XCB_NONE);
            return true;
        }
        default:
            return false;
    }
}

void serve_expire() {
    for (xcb_window_t w : incr_tick(g_x.clipboard.incr, now())) unwatch_requestor(w);
}

uint64_t serve_deadline() { return incr_deadline(g_x.clipboard.incr); }

}  // namespace plat::x11
