// fetch.cpp: another owner's CLIPBOARD into the core (ICCCM 2.4).
//
// Start reading at clipboard_sync.  Every fetch converts the selection to
// one target, waits for the owner's answer and reads it from the server
// (wait.h), all within what is left of the open's budget.  What an owner
// has not given in time is asked for again: at the next open after the
// budget ran out, after a pause when the owner let a bound of its own
// pass.  The rules without a server live in clipboard_targets
// (names) and clipboard_transfer (fetch and INCR state).
#include "fetch.h"

#include <algorithm>
#include <cstdio>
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
// After an owner let a bound of its own pass, what it has not given is
// asked for again no sooner than this: a stopped owner costs one bound a
// pause, and one that runs again is listed at the first open after it.
constexpr uint32_t kAskAgainMs = 5000;
// The most of a property one reply carries: a larger one is read in
// pieces, so that its size is known before its bulk is read and every
// piece is waited for within the budget.
constexpr uint32_t kPieceBytes = 4 << 20;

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

// Our property as read, piece by piece.
struct Read {
    uint32_t type = 0;
    uint8_t format = 0;
    std::string bytes;
    uint32_t bytes_after = 0;  // left unread past the limit
};

PropertyReply as_reply(const Read& r) {
    return PropertyReply{r.type, r.format, r.bytes.data(), r.bytes.size(), r.bytes_after};
}

// Reads our property at most limit bytes and one unit more, so that a
// larger item shows, and deletes it once nothing is left after what was
// read.  With whole, a larger item is not read on past its first piece: it
// is refused anyway.  Nothing when the server did not answer by until.
std::optional<Read> read_property(xcb_window_t win, xcb_atom_t prop, size_t limit, bool whole, uint64_t until) {
    const uint64_t units = limit / 4 + 1;
    // Our own deletion is told before the reply; a value written before we
    // read is in what we read.
    auto ours = [win](const xcb_generic_event_t* e) {
        bool on_win = is_kind(e, XCB_PROPERTY_NOTIFY) &&
                      reinterpret_cast<const xcb_property_notify_event_t*>(e)->window == win;
        return on_win ? Take::Yes : Take::No;
    };
    Read r;
    for (uint64_t offset = 0; offset < units;) {
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kPieceBytes / 4, units - offset));
        xcb_get_property_cookie_t c = xcb_get_property(g_x.c, 1, win, prop, XCB_GET_PROPERTY_TYPE_ANY,
                                                       static_cast<uint32_t>(offset), n);
        void* reply = nullptr;
        if (!wait_reply(c.sequence, until, ours, &reply)) return std::nullopt;
        Property p(static_cast<xcb_get_property_reply_t*>(reply), free);
        // Gone, or shortened under us: nothing to take.
        if (!p) return Read{};
        size_t got = static_cast<size_t>(xcb_get_property_value_length(p.get()));
        bool more = p->bytes_after != 0 && !(whole && r.bytes.size() + got + p->bytes_after > limit);
        if (offset == 0) {
            r.type = p->type;
            r.format = p->format;
            if (more) r.bytes.reserve(std::min<size_t>(got + p->bytes_after, limit + 4));
        }
        r.bytes.append(static_cast<const char*>(xcb_get_property_value(p.get())), got);
        r.bytes_after = p->bytes_after;
        if (!more) break;
        offset += n;  // a piece with more after it is n units long
    }
    return r;
}

// Converts CLIPBOARD to target and reads the answer, within what is left
// of the open's budget, which the fetch uses up: the owner's part (its
// notice, each INCR chunk) within each step's bound, the server's part
// (the property, however large) within the budget.  f tells how it
// ended.  Nothing when it finished (with data or without), else why not.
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
    bool to_read = false;  // the owner says the property is there
    auto mine = [&](const xcb_generic_event_t* e) {
        if (is_kind(e, XCB_SELECTION_NOTIFY)) {
            auto n = reinterpret_cast<const xcb_selection_notify_event_t*>(e);
            if (n->requestor != win || n->selection != atom(A_CLIPBOARD) || n->target != target) return Take::Yes;
            to_read = fetch_notified(f, n->property);
            return to_read || fetch_finished(f) ? Take::Done : Take::Yes;
        }
        if (is_kind(e, XCB_PROPERTY_NOTIFY)) {
            auto p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
            if (p->window != win) return Take::No;
            to_read = p->state == XCB_PROPERTY_NEW_VALUE && fetch_new_value(f, p->atom);
            return to_read ? Take::Done : Take::Yes;  // else stale, or our own deletions
        }
        return Take::No;
    };
    bool read_late = false;
    while (!fetch_finished(f) && !read_late) {
        to_read = false;
        if (!wait_for(mine, [&] { return std::min(f.deadline, budget_end); })) break;
        if (!to_read) continue;
        std::optional<Read> r = read_property(win, prop, limit, !prefix, budget_end);
        if (r) fetch_read(f, as_reply(*r), atom(A_INCR), now());
        read_late = !r;
    }
    uint64_t end = now();
    clipboard.budget_left -= std::min<uint64_t>(clipboard.budget_left, end - start);
    std::optional<FetchEnd> why;
    if (!fetch_finished(f)) {
        // A read cut by the budget is our own bound's doing, unless the transfer had begun.
        if (broken()) why = FetchEnd::Silent;
        else why = read_late && f.state == Fetch::State::Waiting ? FetchEnd::Cut : fetch_end(f, end);
        fetch_tick(f, UINT64_MAX);
    }
    // A failed or cut reply (a prefix) may still lie there.
    if (f.state == Fetch::State::Failed || f.prefix) xcb_delete_property(g_x.c, win, prop);
    return why;
}

std::string seconds(uint32_t ms) { return std::to_string(ms / 1000) + " s"; }

// A fetch at a step did not finish: when the owner is asked again, and
// the user is told.  Past a bound of the owner's own (its notice, an INCR
// transfer) what it has not given waits for the pause; after a silent
// owner nothing else is asked meanwhile, while one whose INCR transfer
// stopped still answers, and is asked for its other formats.  Past the
// open's budget, it is asked at the next open.
void missed(FetchEnd why, const std::string& step) {
    Clipboard& clipboard = g_x.clipboard;
    if (why != FetchEnd::Cut) clipboard.ask_again_at = now() + kAskAgainMs;
    if (why == FetchEnd::Silent) clipboard.stalled = true;
    // A broken connection is told once, as such.
    if (!g_x.warn || broken()) return;
    std::string what = why == FetchEnd::Silent  ? "did not answer for " + step + " within " + seconds(kNotifyTimeoutMs)
                       : why == FetchEnd::Cut   ? "had not given " + step + " when the " + seconds(kOpenBudgetMs) +
                                                    " that one open of the clipboard may wait ran out"
                                                : "did not finish sending " + step + " (INCR) within " +
                                                    seconds(kIncrIdleMs) + " a part and " + seconds(kIncrTotalMs) +
                                                    " in all";
    std::string when = why == FetchEnd::Cut ? "at the next open of the clipboard"
                                            : "at the first open of the clipboard after " + seconds(kAskAgainMs);
    char owner[32];
    snprintf(owner, sizeof owner, "window 0x%x", clipboard.owner);
    g_x.warn("display '" + g_x.display + "': the clipboard's owner (" + owner + ") " + what + "; it is asked again " +
             when);
}

// What the program sees of a format in a message.
std::string step_of(UINT fmt) {
    if (fmt == CF_TEXT) return "its text";
    char name[clip::kMaxName + 1] = "";
    int16_t n = clip::get_format_name(fmt, name, sizeof name);
    return "the data of " + (n > 0 ? std::string(name, static_cast<size_t>(n)) : predefined_target(fmt));
}

// The owner's targets as atoms, the first kMaxTargets of them; empty when
// it has none or did not answer.
std::vector<xcb_atom_t> fetch_targets() {
    Fetch f;
    std::optional<FetchEnd> why = fetch(f, atom(A_TARGETS), kMaxTargets * 4, true);
    // The list is asked again first; without it there is nothing else to ask.
    if (why) {
        missed(*why, "TARGETS");
        g_x.clipboard.synced = false;
        if (why != FetchEnd::Cut) g_x.clipboard.stalled = true;
    }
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
    clipboard.owner = selection_owner(atom(A_CLIPBOARD));
    clipboard.targets = fetch_targets();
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
    bool paused = now() < clipboard.ask_again_at;
    if (clipboard.stalled && paused) return;
    clipboard.stalled = false;
    if (clipboard.synced && clipboard.xfixes_event) {
        if (paused) return;
        for (UINT fmt : clipboard.retry) clip::foreign_offer(fmt, nullptr);
        clipboard.retry.clear();
        return;
    }
    clipboard.synced = true;
    offer_formats();
}

void clipboard_render(UINT fmt) {
    Clipboard& clipboard = g_x.clipboard;
    if (broken()) return;
    for (const ForeignFormat& f : clipboard.formats) {
        if (f.fmt != fmt) continue;
        // Not asked now: offered again at a later open.
        if (clipboard.stalled || clipboard.budget_left == 0) {
            clipboard.retry.push_back(fmt);
            return;
        }
        Fetch got;
        size_t room = std::min<size_t>(mem::kMaxBlock, kForeignKeep - clipboard.kept_bytes);
        std::optional<FetchEnd> why = fetch(got, clipboard.targets[f.target], room);
        if (why) {
            clipboard.retry.push_back(fmt);
            missed(*why, step_of(fmt));
        }
        if (got.state != Fetch::State::Done) return;
        if (fmt != CF_TEXT) return render(fmt, got.data);
        std::optional<Encoding> enc = text_encoding(names_of({got.type})[0]);
        if (!enc || got.format != 8) return;
        return render(fmt, cf_text_from_x(got.data, *enc));
    }
}

}  // namespace plat::x11
