// clipboard_bridge.cpp: the CLIPBOARD selection, both ways (ICCCM 2).
//
// Start reading at clipboard_sync (another owner's formats into the core)
// and serve (requests for our own).  Every wait for another client goes
// through pump(), which answers requests for our selection and pings
// meanwhile and keeps other events for the event table, so that no program
// code runs inside a clipboard call.  All waits of one open share one
// budget.  The rules without a server live in clipboard_targets (names),
// clipboard_transfer (fetch and INCR state) and clipboard_kept.
#include "clipboard_bridge.h"

#include <poll.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "charset.h"
#include "driver_calls.h"
#include "clipboard_kept.h"
#include "clipboard_targets.h"
#include "clipboard_transfer.h"
#include "connection.h"
#include "copies.h"
#include "events.h"
#include "toplevel.h"

namespace plat::x11 {

namespace {

// Targets listed by one owner that we look at, the first of a longer list;
// more cannot be formats anyway (the registry of names holds fewer).
constexpr size_t kMaxTargets = 0x4000;
// Another owner's data kept in the core, in all, until the owner changes.
constexpr size_t kForeignKeep = size_t{512} << 20;
// What one MULTIPLE request may ask: the pairs read (more: refused whole),
// the pairs converted and the bytes written at once (the rest: None).
constexpr size_t kMultipleRead = 4 << 20;
constexpr size_t kMultiplePairs = 1024;
constexpr size_t kMultipleBytes = 1 << 20;

using Reply = std::unique_ptr<xcb_get_property_reply_t, decltype(&free)>;

struct Bridge {
    xcb_window_t win = 0;      // ours: requestor of our fetches, owner of our selection
    uint8_t xfixes_event = 0;  // XFixes' first event, 0 without XFixes
    // Another owner.
    bool synced = false;       // its formats are in the core
    bool stalled = false;      // it let a SelectionNotify pass: nothing more is asked of it
    std::vector<xcb_atom_t> targets;
    std::vector<ForeignFormat> formats;
    std::vector<UINT> retry;   // formats the budget left unasked: offered again at the next open
    size_t kept_bytes = 0;     // of its data in the core
    int next_property = 0;
    uint64_t budget_left = kOpenBudgetMs;  // of the present open, for waiting on other clients
    // Our own.
    bool dirty = false;        // the program changed the clipboard since it was published
    bool owning = false;
    bool empty_due = false;    // another owner took over while the program held the clipboard open
    xcb_timestamp_t owned_at = 0;
    std::vector<OfferedTarget> offered;
    std::vector<xcb_atom_t> offered_atoms;
    std::map<std::pair<UINT, Conversion>, SharedBytes> converted;
    IncrServer incr;
    // A clipboard call waits: events for the event table are kept here.
    KeptEvents kept;
    bool kept_warned = false;
    std::unordered_map<xcb_atom_t, std::string> names;
    std::function<void(const std::string&)> warn;
};

Bridge g;

uint64_t now() { return now_ms(); }

// The names of atoms, asked for together; cached for the run.
std::vector<std::string> names_of(const std::vector<xcb_atom_t>& atoms) {
    if (g.names.size() > 4 * kMaxTargets) g.names.clear();  // a stream of hostile owners
    // Each unknown atom asked once, however often it is listed.
    std::unordered_map<xcb_atom_t, xcb_get_atom_name_cookie_t> asked;
    for (xcb_atom_t a : atoms)
        if (!g.names.count(a) && !asked.count(a)) asked[a] = xcb_get_atom_name(g_x.c, a);
    for (const auto& [a, cookie] : asked) {
        xcb_get_atom_name_reply_t* r = xcb_get_atom_name_reply(g_x.c, cookie, nullptr);
        g.names[a] = r ? std::string(xcb_get_atom_name_name(r), xcb_get_atom_name_name_length(r)) : "";
        free(r);
    }
    std::vector<std::string> out;
    out.reserve(atoms.size());
    for (xcb_atom_t a : atoms) out.push_back(g.names[a]);
    return out;
}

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

Reply get_property(xcb_window_t w, xcb_atom_t prop, bool del, size_t limit) {
    // In 32-bit units, one more than the limit so that a larger item shows.
    uint32_t units = static_cast<uint32_t>(limit / 4 + 1);
    xcb_get_property_cookie_t c = xcb_get_property(g_x.c, del, w, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, units);
    return Reply(xcb_get_property_reply(g_x.c, c, nullptr), free);
}

PropertyReply as_reply(const Reply& r) {
    if (!r) return {};
    return PropertyReply{r->type, r->format, xcb_get_property_value(r.get()),
                         static_cast<size_t>(xcb_get_property_value_length(r.get())), r->bytes_after};
}

void put(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type, uint8_t format, const void* data, size_t bytes) {
    xcb_change_property(g_x.c, XCB_PROP_MODE_REPLACE, w, prop, type, format,
                        static_cast<uint32_t>(bytes / (format / 8)), data);
}

// ---- Serving our own selection ----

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
    auto key = std::make_pair(t.fmt, t.conv);
    auto it = g.converted.find(key);
    if (it != g.converted.end()) return it->second;
    SharedBytes bytes;
    if (t.conv == Conversion::Raw) {
        HANDLE h = clip::data_of(t.fmt);
        bytes.data = mem::share(h);
        bytes.size = bytes.data ? mem::asked(h) : 0;
    } else {
        std::string_view text = text_of(t.fmt);
        Encoding enc = text_as_latin1(t) ? Encoding::Latin1 : Encoding::Utf8;
        bytes = shared_bytes(std::make_shared<const std::string>(x_text_from_cf(text.data(), text.size(), enc)));
    }
    g.converted[key] = bytes;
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
    if (incr_serving(g.incr, w)) return;
    uint32_t mask = 0;
    xcb_change_window_attributes(g_x.c, w, XCB_CW_EVENT_MASK, &mask);
}

// Writes one target of ours into the requestor's property, at most *room
// bytes at once (counted down); false when we have no such target or it
// does not fit.  A large item goes by INCR, chunk by chunk from the event
// table: nothing here waits.
bool convert_one(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t prop, size_t* room) {
    if (target == atom(A_TARGETS)) {
        std::vector<xcb_atom_t> list = {atom(A_TARGETS), atom(A_MULTIPLE), atom(A_TIMESTAMP), atom(A_SAVE_TARGETS)};
        list.insert(list.end(), g.offered_atoms.begin(), g.offered_atoms.end());
        if (list.size() * 4 > *room) return false;
        *room -= list.size() * 4;
        put(requestor, prop, XCB_ATOM_ATOM, 32, list.data(), list.size() * 4);
        return true;
    }
    if (target == atom(A_TIMESTAMP)) {
        put(requestor, prop, XCB_ATOM_INTEGER, 32, &g.owned_at, 4);
        return true;
    }
    if (target == atom(A_SAVE_TARGETS)) {
        put(requestor, prop, atom(A_NULL_TYPE), 32, nullptr, 0);
        return true;
    }
    for (size_t i = 0; i < g.offered.size(); ++i) {
        if (g.offered_atoms[i] != target || !clip::data_of(g.offered[i].fmt)) continue;
        SharedBytes data = converted(g.offered[i]);
        xcb_atom_t type = type_of(g.offered[i], target);
        if (!needs_incr(data.size)) {
            if (data.size > *room) return false;
            *room -= data.size;
            put(requestor, prop, type, 8, data.data.get(), data.size);
            return true;
        }
        watch_requestor(requestor);
        uint32_t size = static_cast<uint32_t>(data.size);
        put(requestor, prop, atom(A_INCR), 32, &size, 4);
        incr_start(g.incr, requestor, prop, type, 8, std::move(data), now());
        return true;
    }
    return false;
}

// MULTIPLE: the requestor's property holds pairs of target and property;
// a pair we cannot convert, or past what one request may ask, gets None
// for its property (ICCCM 2.6.2).  A longer list is refused whole.
bool convert_multiple(xcb_window_t requestor, xcb_atom_t prop) {
    Reply r = get_property(requestor, prop, false, kMultipleRead);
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
    put(requestor, prop, atom(A_ATOM_PAIR), 32, pairs.data(), pairs.size() * 4);
    return true;
}

// Whether a window is one of this process's (its id from our connection's range).
bool our_window(xcb_window_t w) {
    const xcb_setup_t* s = xcb_get_setup(g_x.c);
    return (w & ~s->resource_id_mask) == s->resource_id_base;
}

void serve(const xcb_selection_request_event_t& r) {
    // A request in our own name (forged: we never ask ourselves) would have
    // us serve, watch and at last deselect our own window: not even answered.
    if (our_window(r.requestor)) return;
    // ICCCM: an owner refuses requests from before it owned the selection.
    bool ours = g.owning && r.selection == atom(A_CLIPBOARD) && r.owner == g.win &&
                (r.time == XCB_CURRENT_TIME || r.time >= g.owned_at);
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
    Chunk c = incr_deleted(g.incr, e.window, e.atom, now());
    if (c.to) put(e.window, e.atom, c.to->type, c.to->format, c.data, c.size);
    else unwatch_requestor(e.window);
    xcb_flush(g_x.c);
}

void expire_incr() {
    for (xcb_window_t w : incr_tick(g.incr, now())) unwatch_requestor(w);
}

// ---- Events ----

// Another owner took CLIPBOARD: the core hears that another program emptied it.
void owner_changed() {
    g.synced = false;
    g.stalled = false;
    g.retry.clear();
    g.kept_bytes = 0;
    g.converted.clear();
    g.owning = false;
    g.empty_due = !clip::foreign_empty(nullptr);
}

// Whether an event is about our selection or a requestor we serve by INCR
// (events of other parts of the driver come here too).
bool serving_event(const xcb_generic_event_t* e) {
    uint8_t type = e->response_type & 0x7F;
    if (type == XCB_SELECTION_REQUEST)
        return reinterpret_cast<const xcb_selection_request_event_t*>(e)->selection == atom(A_CLIPBOARD);
    if (type == XCB_PROPERTY_NOTIFY) {
        auto p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
        return p->state == XCB_PROPERTY_DELETE && incr_serving(g.incr, p->window);
    }
    if (type == XCB_DESTROY_NOTIFY)
        return incr_serving(g.incr, reinterpret_cast<const xcb_destroy_notify_event_t*>(e)->window);
    return false;
}

// The send-event flag: a client's SendEvent, not the server's own event.
bool sent_by_a_client(const xcb_generic_event_t* e) { return e->response_type & 0x80; }

// Whether the server still names our window the owner of CLIPBOARD.
bool still_owner() {
    xcb_get_selection_owner_reply_t* o =
        xcb_get_selection_owner_reply(g_x.c, xcb_get_selection_owner(g_x.c, atom(A_CLIPBOARD)), nullptr);
    after_reply();
    bool ours = o && o->owner == g.win;
    free(o);
    return ours;
}

void on_event(const xcb_generic_event_t* e) {
    uint8_t type = e->response_type & 0x7F;
    if (serving_event(e)) {
        if (type == XCB_SELECTION_REQUEST) serve(*reinterpret_cast<const xcb_selection_request_event_t*>(e));
        else if (type == XCB_PROPERTY_NOTIFY) deleted(*reinterpret_cast<const xcb_property_notify_event_t*>(e));
        else incr_drop_window(g.incr, reinterpret_cast<const xcb_destroy_notify_event_t*>(e)->window);
    } else if (sent_by_a_client(e)) {
        // Only the server clears a selection or reports its owner: a forged one
        // must not make us drop the user's clipboard.
    } else if (type == XCB_SELECTION_CLEAR) {
        auto c = reinterpret_cast<const xcb_selection_clear_event_t*>(e);
        if (c->selection == atom(A_CLIPBOARD) && g.owning && c->time >= g.owned_at && !still_owner()) owner_changed();
    } else if (g.xfixes_event && type == g.xfixes_event + XCB_XFIXES_SELECTION_NOTIFY) {
        auto n = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(e);
        if (n->selection == atom(A_CLIPBOARD) && n->owner != g.win && !(g.owning && still_owner())) owner_changed();
    }
    // A SelectionNotify here answers a request that timed out: nothing waits for it.
}

// ---- Waiting ----

enum class Take { No, Yes, Done };

bool is_kind(const xcb_generic_event_t* e, uint8_t type) { return (e->response_type & 0x7F) == type; }

// Keeps an event for the event table, merged where it can be; past the
// bound it is dropped, with one warning for the run.
void keep(xcb_generic_event_t* e) {
    Kept k = kept_add(g.kept, e);
    if (k == Kept::Kept) return;
    free(e);
    if (k != Kept::Dropped || g.kept_warned) return;
    g.kept_warned = true;
    if (g.warn)
        g.warn("display '" + g_x.display + "': more than " + std::to_string(kKeptLimit) +
               " events came during one clipboard wait; the rest of them are dropped");
}

// An event during a wait that is not what the wait is for: requests for
// our selection, the INCR transfers we serve, pings and the copies' own
// events (another program asking for the clipboard hold) go on, the rest
// is kept for the event table.
void meanwhile(xcb_generic_event_t* e) {
    if (serving_event(e)) {
        on_event(e);
    } else if (!ping_answered(e) && !copies_event(e)) {
        keep(e);
        return;
    }
    free(e);
}

// Waits until mine() says Done or deadline() passes; false at the deadline
// or when the connection broke.  The deadline is looked at before every
// event, so that a flood of them does not stretch the wait.
template <class Mine, class Deadline>
bool pump(Mine mine, Deadline deadline) {
    bool done = false;
    xcb_flush(g_x.c);
    while (!done && !broken()) {
        uint64_t t = now(), until = deadline();
        if (t >= until) break;
        expire_incr();
        xcb_generic_event_t* e = xcb_poll_for_event(g_x.c);
        if (!e) {
            if (uint64_t d = incr_deadline(g.incr); d && d < until) until = d;
            pollfd p{g_x.fd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(until > t ? until - t : 0));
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

// ---- Fetching from another owner ----

xcb_atom_t next_property() {
    static const AtomId kRing[] = {A_SELECTION_0, A_SELECTION_1, A_SELECTION_2, A_SELECTION_3};
    g.next_property = (g.next_property + 1) % 4;
    return atom(kRing[g.next_property]);
}

// Converts CLIPBOARD to target and waits for the data, within what is left
// of the open's budget, which the wait uses up; f tells how it ended.
// Nothing when it finished (with data or without), else why it did not.
std::optional<FetchEnd> fetch(Fetch& f, xcb_atom_t target, size_t limit, bool prefix = false) {
    xcb_atom_t prop = next_property();
    // Whatever a late owner left there is not this answer.
    xcb_delete_property(g_x.c, g.win, prop);
    uint64_t start = now(), budget_end = start + g.budget_left;
    fetch_start(f, target, prop, limit, start);
    f.prefix = prefix;
    xcb_convert_selection(g_x.c, g.win, atom(A_CLIPBOARD), target, prop, XCB_CURRENT_TIME);
    auto read = [&] {
        fetch_read(f, as_reply(get_property(g.win, prop, true, limit)), atom(A_INCR), now());
        return fetch_finished(f) ? Take::Done : Take::Yes;
    };
    bool answered = pump(
        [&](xcb_generic_event_t* e) {
            if (is_kind(e, XCB_SELECTION_NOTIFY)) {
                auto n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
                if (n->requestor != g.win || n->selection != atom(A_CLIPBOARD) || n->target != target) return Take::Yes;
                if (fetch_notified(f, n->property)) return read();
                return fetch_finished(f) ? Take::Done : Take::Yes;
            }
            if (is_kind(e, XCB_PROPERTY_NOTIFY)) {
                auto p = reinterpret_cast<xcb_property_notify_event_t*>(e);
                if (p->window != g.win) return Take::No;
                if (p->state == XCB_PROPERTY_NEW_VALUE && fetch_new_value(f, p->atom)) return read();
                return Take::Yes;  // stale, or our own deletions
            }
            return Take::No;
        },
        [&] { return std::min(f.deadline, budget_end); });
    uint64_t end = now();
    g.budget_left -= std::min<uint64_t>(g.budget_left, end - start);
    std::optional<FetchEnd> why;
    if (!answered) why = broken() ? FetchEnd::Silent : fetch_end(f, end);
    if (!answered) fetch_tick(f, UINT64_MAX);
    // A failed or cut reply (a prefix) may still lie there.
    if (f.state == Fetch::State::Failed || f.prefix) xcb_delete_property(g_x.c, g.win, prop);
    return why;
}

// The owner's targets as atoms, the first kMaxTargets of them; empty when
// it has none or did not answer.
std::vector<xcb_atom_t> fetch_targets() {
    Fetch f;
    std::optional<FetchEnd> why = fetch(f, atom(A_TARGETS), kMaxTargets * 4, true);
    if (why == FetchEnd::Silent) g.stalled = true;
    // Our own budget ended first: the next look asks again.
    if (why == FetchEnd::Cut) g.synced = false;
    // Some owners type the list TARGETS; anything else is not a list of atoms.
    bool atoms = f.state == Fetch::State::Done && f.format == 32 &&
                 (f.type == XCB_ATOM_ATOM || f.type == atom(A_TARGETS));
    std::vector<xcb_atom_t> out;
    if (!atoms) return out;
    out.resize(std::min(f.data.size() / 4, kMaxTargets));
    if (!out.empty()) memcpy(out.data(), f.data.data(), out.size() * 4);
    return out;
}

void offer_formats() {
    if (!clip::foreign_empty(nullptr)) {
        g.empty_due = true;
        return;
    }
    g.formats.clear();
    g.retry.clear();
    g.kept_bytes = 0;
    g.targets = g.stalled ? std::vector<xcb_atom_t>{} : fetch_targets();
    g.formats = formats_of_targets(names_of(g.targets), clip::register_format);
    for (const ForeignFormat& f : g.formats) clip::foreign_offer(f.fmt, nullptr);
}


int64_t deadline() {
    uint64_t d = incr_deadline(g.incr);
    return d ? static_cast<int64_t>(d) : -1;
}

// ---- Publishing ----

void publish() {
    std::vector<UINT> formats;
    for (int i = 0; i < clip::format_count(); ++i)
        if (clip::data_of(clip::format_at(i))) formats.push_back(clip::format_at(i));
    g.offered = targets_of_formats(formats, clip::get_format_name);
    g.offered_atoms = intern_all(g.offered);
    g.converted.clear();
    xcb_timestamp_t t = clipboard_server_time();
    xcb_set_selection_owner(g_x.c, g.win, atom(A_CLIPBOARD), t);
    xcb_get_selection_owner_reply_t* o =
        xcb_get_selection_owner_reply(g_x.c, xcb_get_selection_owner(g_x.c, atom(A_CLIPBOARD)), nullptr);
    after_reply();
    g.owning = o && o->owner == g.win;
    g.owned_at = t;
    free(o);
}

}  // namespace

void clipboard_init(const std::function<void(const std::string&)>& warn) {
    g = Bridge{};
    g.warn = warn;
    g.kept.close_type = atom(A_WM_PROTOCOLS);
    g.kept.close_protocol = atom(A_WM_DELETE_WINDOW);
    g.incr.chunk = chunk_for(g_x.max_request);
    g.win = xcb_generate_id(g_x.c);
    uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(g_x.c, XCB_COPY_FROM_PARENT, g.win, g_x.screen->root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(g_x.c, &xcb_xfixes_id);
    if (ext && ext->present) {
        free(xcb_xfixes_query_version_reply(g_x.c, xcb_xfixes_query_version(g_x.c, 4, 0), nullptr));
        g.xfixes_event = ext->first_event;
        xcb_xfixes_select_selection_input(g_x.c, g.win, atom(A_CLIPBOARD),
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    }
    g_hooks.event = on_event;
    g_hooks.deadline = deadline;
    g_hooks.expired = expire_incr;
}

namespace {

// A clipboard manager, if there is one, is asked to keep what we own.
void hand_to_manager() {
    if (!g.owning || broken()) return;
    xcb_get_selection_owner_reply_t* o =
        xcb_get_selection_owner_reply(g_x.c, xcb_get_selection_owner(g_x.c, atom(A_CLIPBOARD_MANAGER)), nullptr);
    bool manager = o && o->owner != XCB_WINDOW_NONE;
    free(o);
    if (!manager) return;
    xcb_atom_t prop = next_property();
    xcb_convert_selection(g_x.c, g.win, atom(A_CLIPBOARD_MANAGER), atom(A_SAVE_TARGETS), prop, XCB_CURRENT_TIME);
    uint64_t until = now() + kSaveTimeoutMs;
    pump(
        [&](xcb_generic_event_t* e) {
            auto n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
            if (!is_kind(e, XCB_SELECTION_NOTIFY)) return Take::No;
            return n->selection == atom(A_CLIPBOARD_MANAGER) && n->target == atom(A_SAVE_TARGETS) ? Take::Done
                                                                                                   : Take::Yes;
        },
        [&] { return until; });
}

}  // namespace

void clipboard_exit() {
    hand_to_manager();
    // Events kept by a wait are never handled once the display is gone.
    kept_clear(g.kept);
}

void clipboard_sync() {
    // A new open, or a call without one: a new budget for its waits.
    g.budget_left = kOpenBudgetMs;
    if (g.empty_due) g.empty_due = !clip::foreign_empty(nullptr);
    // Our own data is the core's already; without XFixes every look asks again.
    if (g.owning || broken()) return;
    if (g.synced && g.xfixes_event) {
        for (UINT fmt : g.retry) clip::foreign_offer(fmt, nullptr);
        g.retry.clear();
        return;
    }
    g.synced = true;
    offer_formats();
}

namespace {

// Hands fetched data to the core, within what we keep of another owner's.
void render(UINT fmt, const std::string& data) {
    if (data.size() > kForeignKeep - g.kept_bytes) return;
    if (clip::foreign_render(fmt, data.data(), data.size())) g.kept_bytes += data.size();
}

}  // namespace

void clipboard_render(UINT fmt) {
    if (g.stalled || broken()) return;
    for (const ForeignFormat& f : g.formats) {
        if (f.fmt != fmt) continue;
        // The open's budget is spent: not asked now, offered again next time.
        if (g.budget_left == 0) {
            g.retry.push_back(fmt);
            return;
        }
        Fetch got;
        size_t room = std::min<size_t>(mem::kMaxBlock, kForeignKeep - g.kept_bytes);
        std::optional<FetchEnd> why = fetch(got, g.targets[f.target], room);
        if (why == FetchEnd::Silent) g.stalled = true;
        // Not answered before the budget ran out: asked again at the next open.
        if (why == FetchEnd::Cut) g.retry.push_back(fmt);
        if (got.state != Fetch::State::Done) return;
        if (fmt != CF_TEXT) return render(fmt, got.data);
        std::optional<Encoding> enc = text_encoding(names_of({got.type})[0]);
        if (!enc || got.format != 8) return;
        return render(fmt, cf_text_from_x(got.data, *enc));
    }
}

void clipboard_changed() {
    g.dirty = true;
    g.converted.clear();
}

void clipboard_closed() {
    if (g.empty_due) g.empty_due = !clip::foreign_empty(nullptr);
    if (!g.dirty || broken()) return;
    g.dirty = false;
    publish();
}

bool clipboard_wait(const std::function<bool(const xcb_generic_event_t*)>& done, uint64_t until) {
    return pump([&](xcb_generic_event_t* e) { return done(e) ? Take::Done : Take::No; }, [&] { return until; });
}

// From the PropertyNotify of an empty append to our window.
xcb_timestamp_t clipboard_server_time() {
    xcb_change_property(g_x.c, XCB_PROP_MODE_APPEND, g.win, atom(A_SELECTION_TIME), XCB_ATOM_INTEGER, 32, 0, nullptr);
    xcb_timestamp_t t = XCB_CURRENT_TIME;
    uint64_t until = now() + kNotifyTimeoutMs;
    pump(
        [&](xcb_generic_event_t* e) {
            auto p = reinterpret_cast<xcb_property_notify_event_t*>(e);
            if (!is_kind(e, XCB_PROPERTY_NOTIFY) || p->window != g.win) return Take::No;
            if (p->atom != atom(A_SELECTION_TIME)) return Take::Yes;
            t = p->time;
            return Take::Done;
        },
        [&] { return until; });
    return t;
}

xcb_generic_event_t* clipboard_take_kept() { return kept_take(g.kept); }

}  // namespace plat::x11
