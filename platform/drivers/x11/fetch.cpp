// fetch.cpp: another owner's CLIPBOARD into the core (ICCCM 2.4).
//
// Start reading at clipboard_sync.  Every fetch converts the selection to
// one target and waits for the owner's answer (wait.h), within what is
// left of the open's budget; an owner that lets its answer pass is asked
// nothing more until it changes.  The rules without a server live in
// clipboard_targets (names) and clipboard_transfer (fetch and INCR state).
#include "fetch.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "charset.h"
#include "driver_calls.h"
#include "connection.h"
#include "wait.h"

namespace plat::x11 {

namespace {

// Targets listed by one owner that we look at, the first of a longer list;
// more cannot be formats anyway (the registry of names holds fewer).
constexpr size_t kMaxTargets = 0x4000;
// Another owner's data kept in the core, in all, until the owner changes.
constexpr size_t kForeignKeep = size_t{512} << 20;

uint64_t now() { return now_ms(); }

bool is_kind(const xcb_generic_event_t* e, uint8_t type) { return (e->response_type & 0x7F) == type; }

// The names of atoms, asked for together; cached for the run.
std::vector<std::string> names_of(const std::vector<xcb_atom_t>& atoms) {
    std::unordered_map<xcb_atom_t, std::string>& names = g_x.clipboard.names;
    if (names.size() > 4 * kMaxTargets) names.clear();  // a stream of hostile owners
    // Each unknown atom asked once, however often it is listed.
    std::unordered_map<xcb_atom_t, xcb_get_atom_name_cookie_t> asked;
    for (xcb_atom_t a : atoms)
        if (!names.count(a) && !asked.count(a)) asked[a] = xcb_get_atom_name(g_x.c, a);
    for (const auto& [a, cookie] : asked) {
        xcb_get_atom_name_reply_t* r = xcb_get_atom_name_reply(g_x.c, cookie, nullptr);
        names[a] = r ? std::string(xcb_get_atom_name_name(r), xcb_get_atom_name_name_length(r)) : "";
        free(r);
    }
    std::vector<std::string> out;
    out.reserve(atoms.size());
    for (xcb_atom_t a : atoms) out.push_back(names[a]);
    return out;
}

PropertyReply as_reply(const Property& r) {
    if (!r) return {};
    return PropertyReply{r->type, r->format, xcb_get_property_value(r.get()),
                         static_cast<size_t>(xcb_get_property_value_length(r.get())), r->bytes_after};
}

// Converts CLIPBOARD to target and waits for the data, within what is left
// of the open's budget, which the wait uses up; f tells how it ended.
// Nothing when it finished (with data or without), else why it did not.
std::optional<FetchEnd> fetch(Fetch& f, xcb_atom_t target, size_t limit, bool prefix = false) {
    Clipboard& clipboard = g_x.clipboard;
    xcb_window_t win = clipboard.win;
    xcb_atom_t prop = next_property();
    // Whatever a late owner left there is not this answer.
    xcb_delete_property(g_x.c, win, prop);
    uint64_t start = now(), budget_end = start + clipboard.budget_left;
    fetch_start(f, target, prop, limit, start);
    f.prefix = prefix;
    xcb_convert_selection(g_x.c, win, atom(A_CLIPBOARD), target, prop, XCB_CURRENT_TIME);
    auto read = [&] {
        fetch_read(f, as_reply(get_property(win, prop, true, limit)), atom(A_INCR), now());
        return fetch_finished(f) ? Take::Done : Take::Yes;
    };
    bool answered = wait_for(
        [&](const xcb_generic_event_t* e) {
            if (is_kind(e, XCB_SELECTION_NOTIFY)) {
                auto n = reinterpret_cast<const xcb_selection_notify_event_t*>(e);
                if (n->requestor != win || n->selection != atom(A_CLIPBOARD) || n->target != target) return Take::Yes;
                if (fetch_notified(f, n->property)) return read();
                return fetch_finished(f) ? Take::Done : Take::Yes;
            }
            if (is_kind(e, XCB_PROPERTY_NOTIFY)) {
                auto p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                if (p->window != win) return Take::No;
                if (p->state == XCB_PROPERTY_NEW_VALUE && fetch_new_value(f, p->atom)) return read();
                return Take::Yes;  // stale, or our own deletions
            }
            return Take::No;
        },
        [&] { return std::min(f.deadline, budget_end); });
    uint64_t end = now();
    clipboard.budget_left -= std::min<uint64_t>(clipboard.budget_left, end - start);
    std::optional<FetchEnd> why;
    if (!answered) why = broken() ? FetchEnd::Silent : fetch_end(f, end);
    if (!answered) fetch_tick(f, UINT64_MAX);
    // A failed or cut reply (a prefix) may still lie there.
    if (f.state == Fetch::State::Failed || f.prefix) xcb_delete_property(g_x.c, win, prop);
    return why;
}

// The owner's targets as atoms, the first kMaxTargets of them; empty when
// it has none or did not answer.
std::vector<xcb_atom_t> fetch_targets() {
    Fetch f;
    std::optional<FetchEnd> why = fetch(f, atom(A_TARGETS), kMaxTargets * 4, true);
    if (why == FetchEnd::Silent) g_x.clipboard.stalled = true;
    // Our own budget ended first: the next look asks again.
    if (why == FetchEnd::Cut) g_x.clipboard.synced = false;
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
    Clipboard& clipboard = g_x.clipboard;
    if (!clip::foreign_empty(nullptr)) {
        clipboard.empty_due = true;
        return;
    }
    clipboard.formats.clear();
    clipboard.retry.clear();
    clipboard.kept_bytes = 0;
    clipboard.targets = clipboard.stalled ? std::vector<xcb_atom_t>{} : fetch_targets();
    clipboard.formats = formats_of_targets(names_of(clipboard.targets), clip::register_format);
    for (const ForeignFormat& f : clipboard.formats) clip::foreign_offer(f.fmt, nullptr);
}

// Hands fetched data to the core, within what we keep of another owner's.
void render(UINT fmt, const std::string& data) {
    Clipboard& clipboard = g_x.clipboard;
    if (data.size() > kForeignKeep - clipboard.kept_bytes) return;
    if (clip::foreign_render(fmt, data.data(), data.size())) clipboard.kept_bytes += data.size();
}

}  // namespace

xcb_atom_t next_property() {
    static const AtomId kRing[] = {A_SELECTION_0, A_SELECTION_1, A_SELECTION_2, A_SELECTION_3};
    int& next = g_x.clipboard.next_property;
    next = (next + 1) % 4;
    return atom(kRing[next]);
}

void clipboard_sync() {
    Clipboard& clipboard = g_x.clipboard;
    // A new open, or a call without one: a new budget for its waits.
    clipboard.budget_left = kOpenBudgetMs;
    if (clipboard.empty_due) clipboard.empty_due = !clip::foreign_empty(nullptr);
    // Our own data is the core's already; without XFixes every look asks again.
    if (clipboard.owning || broken()) return;
    if (clipboard.synced && clipboard.xfixes_event) {
        for (UINT fmt : clipboard.retry) clip::foreign_offer(fmt, nullptr);
        clipboard.retry.clear();
        return;
    }
    clipboard.synced = true;
    offer_formats();
}

void clipboard_render(UINT fmt) {
    Clipboard& clipboard = g_x.clipboard;
    if (clipboard.stalled || broken()) return;
    for (const ForeignFormat& f : clipboard.formats) {
        if (f.fmt != fmt) continue;
        // The open's budget is spent: not asked now, offered again next time.
        if (clipboard.budget_left == 0) {
            clipboard.retry.push_back(fmt);
            return;
        }
        Fetch got;
        size_t room = std::min<size_t>(mem::kMaxBlock, kForeignKeep - clipboard.kept_bytes);
        std::optional<FetchEnd> why = fetch(got, clipboard.targets[f.target], room);
        if (why == FetchEnd::Silent) clipboard.stalled = true;
        // Not answered before the budget ran out: asked again at the next open.
        if (why == FetchEnd::Cut) clipboard.retry.push_back(fmt);
        if (got.state != Fetch::State::Done) return;
        if (fmt != CF_TEXT) return render(fmt, got.data);
        std::optional<Encoding> enc = text_encoding(names_of({got.type})[0]);
        if (!enc || got.format != 8) return;
        return render(fmt, cf_text_from_x(got.data, *enc));
    }
}

}  // namespace plat::x11
