// copies.cpp: the registry of a module's copies on the display, and the
// display-wide clipboard holder.  Start reading at copies_join().
//
// Each copy has a hidden window.  The registry is the selection
// _PLAT_COPIES_<MODULE>_<executable>: its owner is one running copy's
// hidden window, which carries the executable's identity and the classes
// of the copies in properties.  Deciding who is first takes a server grab,
// so that of two copies started at once exactly one finds no owner.  The
// other copies watch the owner's window: they keep its classes, and when it
// is destroyed (its copy ended, crashed or lost its connection) one of
// them takes the selection over with them.  A first copy puts its classes
// on its window as it registers them; until the property exists the first
// copy is still starting, and a copy joining it waits (kOwnerStartMs at
// most), as a later copy of a program starts once the first is under way:
// the class that the first registers serves copies started at the same
// moment.  The server drops a selection with its owner's window, so
// nothing of a copy outlives it.
//
// Every copy in the registry marks its own window with the classes it
// knows too, so that a copy that finds no owner still finds the copies
// that run (one stopped, say, while the owner went) among the root's
// windows, and joins them.
//
// Instance handles come from the client's resource base, which no two
// clients connected at once share.
//
// The clipboard hold is a lease: the selection _PLAT_CLIPBOARD_OPEN, taken
// (under a grab, when nobody owns it) by the hidden window at an
// OpenClipboard and kept after CloseClipboard, so that the next open of the
// same program sends nothing.  Another program of ours asks for it with a
// conversion to _PLAT_CLIPBOARD_RELEASE; the holder gives it up if its
// clipboard is closed and refuses while it is open.  A holder that does not
// answer within kLeaseAnswerMs fails the open; its answer, late, is told
// from the next request's by the request's time.
//
// What another client left under these names is checked; anything out of
// place makes this copy a first copy on its own, with a warning.  A record
// names its window procedure by the module's export ordinal, which the
// core resolves in this copy's own table; a registry with no class this
// copy can use makes it a first copy too, and one that lacks the class the
// program then asks for sends the copy back to start as the first.
#include "copies.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "clipboard_bridge.h"
#include "connection.h"
#include "copies_record.h"
#include "driver_calls.h"

namespace plat::x11 {

namespace {

enum class Role {
    None,     // not joined (or no display)
    Alone,    // a first copy outside any registry
    Owner,    // our hidden window owns the registry
    Member,   // another copy's window owns it; we watch it
};

// How long an OpenClipboard waits for the lease's holder, in all.
constexpr uint32_t kLeaseAnswerMs = 1000;
// How long a joining copy waits for a first copy to register its classes.
constexpr uint32_t kOwnerStartMs = 10000;

enum Atoms { kRegistry, kExe, kClasses, kClipboardOpen, kRelease, kAtoms };

struct State {
    std::string module;
    std::function<void(const std::string&)> warn;
    std::string exe;              // the executable's identity, as the registry holds it
    xcb_atom_t atoms[kAtoms] = {};
    xcb_window_t window = 0;      // our hidden window
    xcb_window_t owner = 0;       // the registry's owner, while a member
    HINSTANCE previous = 0;       // the copy this one joined, for hPrevInstance
    Role role = Role::None;
    bool joined = false;          // past copies_join: what we know goes on our window at once
    bool owner_started = false;   // the owner's window has its classes: its start is done
    std::vector<ClassRecord> classes;  // the registry's classes as last read
    bool lease = false;           // our window owns _PLAT_CLIPBOARD_OPEN
    bool open = false;            // and a window of ours has the clipboard open
    int clears_due = 0;           // SelectionClears of leases we gave up, still to come
};

State g;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&free)>;

template <typename T>
Reply<T> reply(T* r) {
    after_reply();
    return Reply<T>(r, free);
}

void warn(const std::string& what) {
    if (g.warn) g.warn("display '" + g_x.display + "': " + what + "; running as a first copy");
}

// Who this executable is: the same file for every process started from
// it, another for a rebuilt or copied one.  Empty when unknown.
std::string executable_id() {
    struct stat st;
    if (stat("/proc/self/exe", &st) != 0) return "";
    char buf[96];
    snprintf(buf, sizeof buf, "%llx:%llx:%llx:%lld.%09ld", static_cast<unsigned long long>(st.st_dev),
             static_cast<unsigned long long>(st.st_ino), static_cast<unsigned long long>(st.st_size),
             static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
    return buf;
}

// The selection of this module and executable.
std::string registry_name() {
    uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
    for (unsigned char ch : g.exe) h = (h ^ ch) * 0x100000001b3ull;
    char hex[17];
    snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return "_PLAT_COPIES_" + g.module + "_" + hex;
}

void intern_atoms() {
    std::string names[kAtoms] = {registry_name(), "_PLAT_COPY_EXE", "_PLAT_COPY_CLASSES", "_PLAT_CLIPBOARD_OPEN",
                                 "_PLAT_CLIPBOARD_RELEASE"};
    xcb_intern_atom_cookie_t cookies[kAtoms];
    for (int i = 0; i < kAtoms; ++i)
        cookies[i] = xcb_intern_atom(g_x.c, 0, static_cast<uint16_t>(names[i].size()), names[i].c_str());
    for (int i = 0; i < kAtoms; ++i) {
        auto r = reply(xcb_intern_atom_reply(g_x.c, cookies[i], nullptr));
        g.atoms[i] = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
}

// The instance handle of the client that made window w: from its resource
// base, so distinct for clients connected at the same time.
HINSTANCE instance_of(xcb_window_t w) {
    uint32_t mask = xcb_get_setup(g_x.c)->resource_id_mask;
    uint32_t client = (w & ~mask) / (mask + 1);
    return static_cast<HINSTANCE>(0x100 + client % 0xFE00);
}

std::vector<uint32_t> encoded_classes() {
    std::vector<uint32_t> words;
    for (const ClassRecord& c : g.classes) encode_class(c, &words);
    return words;
}

void put_classes(xcb_window_t w, uint8_t mode, const std::vector<uint32_t>& words) {
    xcb_change_property(g_x.c, mode, w, g.atoms[kClasses], g.atoms[kClasses], 32, static_cast<uint32_t>(words.size()),
                        words.data());
}

const ClassRecord* known_class(const std::string& name) {
    for (const ClassRecord& c : g.classes)
        if (same_name(c.name, name)) return &c;
    return nullptr;
}

// Every record names one of the module's exports: nothing else in the
// registry could serve this copy.
bool all_usable(const std::vector<ClassRecord>& classes) {
    return std::all_of(classes.begin(), classes.end(), class_record_usable);
}

// Takes in the classes read from the registry.  A class once known stays
// (copies only ever add classes), so that a stranger's rewrite takes none
// away, and a member's window is marked with what it now knows.
void learn(const std::vector<ClassRecord>& got) {
    if (!all_usable(got)) return;
    bool added = false;
    for (const ClassRecord& c : got)
        if (!known_class(c.name)) g.classes.push_back(c), added = true;
    if (added && g.role == Role::Member) put_classes(g.window, XCB_PROP_MODE_REPLACE, encoded_classes());
}

// Our hidden window, with the executable's identity on it (the classes
// come with the first one registered); false when the display refused it.
bool make_window() {
    g.window = xcb_generate_id(g_x.c);
    uint32_t values[] = {1};
    xcb_void_cookie_t made = xcb_create_window_checked(g_x.c, 0, g.window, g_x.screen->root, -1, -1, 1, 1, 0,
                                                       XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                                                       XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_void_cookie_t exe = xcb_change_property_checked(g_x.c, XCB_PROP_MODE_REPLACE, g.window, g.atoms[kExe],
                                                        XCB_ATOM_STRING, 8, static_cast<uint32_t>(g.exe.size()),
                                                        g.exe.data());
    Reply<xcb_generic_error_t> e1 = reply(xcb_request_check(g_x.c, made));
    Reply<xcb_generic_error_t> e2 = reply(xcb_request_check(g_x.c, exe));
    if (!e1 && !e2) return true;
    if (!e1) xcb_destroy_window(g_x.c, g.window);
    g.window = 0;
    return false;
}

xcb_window_t selection_owner(xcb_atom_t selection) {
    auto r = reply(xcb_get_selection_owner_reply(g_x.c, xcb_get_selection_owner(g_x.c, selection), nullptr));
    return r ? r->owner : xcb_window_t{XCB_NONE};
}

// Under the grab, with nobody owning the registry: ours, and a copy that
// takes it over puts the classes it knows on its window.  False when the
// display did not give it to us.
bool claim() {
    if (g.joined || !g.classes.empty()) put_classes(g.window, XCB_PROP_MODE_REPLACE, encoded_classes());
    xcb_set_selection_owner(g_x.c, g.window, g.atoms[kRegistry], XCB_CURRENT_TIME);
    if (selection_owner(g.atoms[kRegistry]) != g.window) {
        warn("the display did not give this copy the registry of copies");
        return false;
    }
    g.role = Role::Owner;
    g.owner = 0;
    return true;
}

// The classes of owner's property; false with why when it is not a registry's.
bool read_classes(xcb_get_property_reply_t* r, std::vector<ClassRecord>* out, std::string* why) {
    if (!r) return (*why = "its classes cannot be read", false);
    if (r->type == XCB_ATOM_NONE) {
        out->clear();
        return true;
    }
    if (r->type != g.atoms[kClasses] || r->format != 32 || r->bytes_after != 0)
        return (*why = "its classes are not in the registry's form", false);
    auto words = static_cast<const uint32_t*>(xcb_get_property_value(r));
    return decode_classes(words, static_cast<size_t>(xcb_get_property_value_length(r)) / 4, out, why);
}

xcb_get_property_cookie_t ask_classes(xcb_window_t w) {
    return xcb_get_property(g_x.c, 0, w, g.atoms[kClasses], XCB_ATOM_ANY, 0, 0x10000);
}

// Under the grab: owner is another copy's window; we watch it and take its
// classes.  False with a warning when it is not one of ours.
bool follow(xcb_window_t owner) {
    uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(g_x.c, owner, XCB_CW_EVENT_MASK, &mask);
    auto exe_cookie = xcb_get_property(g_x.c, 0, owner, g.atoms[kExe], XCB_ATOM_ANY, 0, 64);
    auto classes_cookie = ask_classes(owner);
    auto exe = reply(xcb_get_property_reply(g_x.c, exe_cookie, nullptr));
    auto classes = reply(xcb_get_property_reply(g_x.c, classes_cookie, nullptr));
    std::string why;
    bool exe_ok = exe && exe->type == XCB_ATOM_STRING && exe->format == 8 && exe->bytes_after == 0 &&
                  std::string(static_cast<const char*>(xcb_get_property_value(exe.get())),
                              static_cast<size_t>(xcb_get_property_value_length(exe.get()))) == g.exe;
    if (!exe_ok) why = "its owner does not name this executable";
    std::vector<ClassRecord> got;
    if (exe_ok && read_classes(classes.get(), &got, &why)) {
        g.role = Role::Member;
        g.owner = owner;
        g.previous = instance_of(owner);
        g.owner_started = classes->type != XCB_ATOM_NONE;
        learn(got);
        return true;
    }
    uint32_t none = 0;
    xcb_change_window_attributes(g_x.c, owner, XCB_CW_EVENT_MASK, &none);
    warn("the registry of copies is not one of ours (" + why + ")");
    return false;
}

// The classes of a window whose properties are exe and classes, when it
// is marked as a copy of this executable in the registry: false for any
// other window.
bool marked_copy(xcb_get_property_reply_t* exe, xcb_get_property_reply_t* classes, std::vector<ClassRecord>* out) {
    if (!exe || !classes || exe->type != XCB_ATOM_STRING || exe->format != 8 || exe->bytes_after != 0) return false;
    std::string id(static_cast<const char*>(xcb_get_property_value(exe)),
                   static_cast<size_t>(xcb_get_property_value_length(exe)));
    std::string why;
    return id == g.exe && classes->type == g.atoms[kClasses] && read_classes(classes, out, &why) && !out->empty() &&
           all_usable(*out);
}

// Under the grab, with nobody owning the registry: a copy that runs all
// the same (it could not take the registry over when its owner went),
// found by its marks among the root's windows, and its classes; 0 for none.
xcb_window_t running_copy(std::vector<ClassRecord>* classes) {
    auto tree = reply(xcb_query_tree_reply(g_x.c, xcb_query_tree(g_x.c, g_x.screen->root), nullptr));
    if (!tree) return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    int n = xcb_query_tree_children_length(tree.get());
    // One round trip for all the windows: every request first, then the replies.
    std::vector<xcb_get_property_cookie_t> cookies;
    for (int i = 0; i < n; ++i) {
        cookies.push_back(xcb_get_property(g_x.c, 0, children[i], g.atoms[kExe], XCB_ATOM_STRING, 0, 64));
        cookies.push_back(ask_classes(children[i]));
    }
    xcb_window_t found = 0;
    for (int i = 0; i < n; ++i) {
        auto exe = reply(xcb_get_property_reply(g_x.c, cookies[2 * i], nullptr));
        auto cls = reply(xcb_get_property_reply(g_x.c, cookies[2 * i + 1], nullptr));
        if (!found && children[i] != g.window && marked_copy(exe.get(), cls.get(), classes)) found = children[i];
    }
    return found;
}

// Under the grab, joining with nobody owning the registry: the registry
// becomes ours, with the classes of a copy that runs if there is one.
bool claim_at_join() {
    std::vector<ClassRecord> classes;
    xcb_window_t running = running_copy(&classes);
    if (running) g.classes = std::move(classes);
    if (!claim()) return false;
    g.previous = running ? instance_of(running) : 0;
    return true;
}

// Claims the registry or follows its owner, atomically for the display.
// True when this copy is in it.
bool settle() {
    xcb_grab_server(g_x.c);
    xcb_window_t owner = selection_owner(g.atoms[kRegistry]);
    bool in = owner != XCB_NONE ? follow(owner) : g.joined ? claim() : claim_at_join();
    xcb_ungrab_server(g_x.c);
    xcb_flush(g_x.c);
    if (!in) {
        g.role = Role::Alone;
        g.owner = 0;
        g.previous = 0;
    }
    return in;
}

// Out of the registry, as a first copy on its own: we watch nobody, own
// nothing and carry no mark.
void leave(const std::string& why) {
    uint32_t none = 0;
    if (g.role == Role::Member) xcb_change_window_attributes(g_x.c, g.owner, XCB_CW_EVENT_MASK, &none);
    if (g.role == Role::Owner) xcb_set_selection_owner(g_x.c, XCB_NONE, g.atoms[kRegistry], XCB_CURRENT_TIME);
    xcb_delete_property(g_x.c, g.window, g.atoms[kClasses]);
    xcb_flush(g_x.c);
    g.role = Role::Alone;
    g.owner = 0;
    g.previous = 0;
    g.classes.clear();
    warn(why);
}

bool usable() { return g.role != Role::None && g_x.c && !broken(); }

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
    if (g.open) return notify(e, XCB_NONE);
    if (g.lease) {
        xcb_set_selection_owner(g_x.c, XCB_NONE, g.atoms[kClipboardOpen], XCB_CURRENT_TIME);
        g.lease = false;
        ++g.clears_due;
    }
    xcb_atom_t property = e->property ? e->property : e->target;
    xcb_change_property(g_x.c, XCB_PROP_MODE_REPLACE, e->requestor, property, atom(A_NULL_TYPE), 32, 0, nullptr);
    notify(e, property);
}

// Under a grab: the lease ours if nobody holds it.  Who held it.
xcb_window_t take_lease_if_free() {
    xcb_atom_t sel = g.atoms[kClipboardOpen];
    xcb_grab_server(g_x.c);
    xcb_window_t holder = selection_owner(sel);
    if (holder == XCB_NONE) xcb_set_selection_owner(g_x.c, g.window, sel, XCB_CURRENT_TIME);
    xcb_ungrab_server(g_x.c);
    xcb_flush(g_x.c);
    return holder;
}

enum class Answer { Released, Refused, NoHolder, Silent };

// Asks the lease's holder to give it up, waiting until the deadline.  The
// request's time tells its answer from a late one to an earlier request.
Answer ask_release(uint64_t until) {
    xcb_atom_t release = g.atoms[kRelease];
    const xcb_timestamp_t asked = clipboard_server_time();
    xcb_convert_selection(g_x.c, g.window, g.atoms[kClipboardOpen], release, release, asked);
    Answer a = Answer::Silent;
    clipboard_wait(
        [&](const xcb_generic_event_t* ev) {
            if ((ev->response_type & 0x7F) != XCB_SELECTION_NOTIFY) return false;
            auto n = reinterpret_cast<const xcb_selection_notify_event_t*>(ev);
            if (n->requestor != g.window || n->selection != g.atoms[kClipboardOpen] || n->time != asked)
                return false;
            // The server's own notice (not sent by a client) says nobody held it.
            bool sent = ev->response_type & 0x80;
            a = !sent ? Answer::NoHolder : n->property == XCB_NONE ? Answer::Refused : Answer::Released;
            return true;
        },
        until);
    if (a == Answer::Released) xcb_delete_property(g_x.c, g.window, release);
    return a;
}

// The registry's window: ours or the owner's.
xcb_window_t registry_window() { return g.role == Role::Owner ? g.window : g.owner; }

void reread_classes() {
    auto r = reply(xcb_get_property_reply(g_x.c, ask_classes(registry_window()), nullptr));
    std::vector<ClassRecord> got;
    std::string why;
    // A property changed in between (or a stranger's writing) keeps what we knew.
    if (read_classes(r.get(), &got, &why)) learn(got);
}

// A member whose owner is still starting waits until the owner's classes
// appear or its window goes (then it settles again, and may be the first).
void await_owner_start() {
    uint64_t until = now_ms() + kOwnerStartMs;
    while (g.role == Role::Member && !g.owner_started && now_ms() < until) {
        bool published = false, gone = false;
        clipboard_wait(
            [&](const xcb_generic_event_t* ev) {
                uint8_t type = ev->response_type & 0x7F;
                if (type == XCB_PROPERTY_NOTIFY) {
                    auto e = reinterpret_cast<const xcb_property_notify_event_t*>(ev);
                    published = e->window == g.owner && e->atom == g.atoms[kClasses];
                } else if (type == XCB_DESTROY_NOTIFY) {
                    gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(ev)->window == g.owner;
                }
                return published || gone;
            },
            until);
        if (published) {
            g.owner_started = true;
            reread_classes();
        }
        if (gone) {
            g.owner = 0;
            settle();
        }
    }
}

}  // namespace

void copies_open(const std::string& module, const std::function<void(const std::string&)>& warn_fn) {
    g = State{};
    g.module = module;
    g.warn = warn_fn;
}

HINSTANCE copies_join(HINSTANCE* own) {
    *own = 0;
    if (!g_x.c || broken() || g.role != Role::None) return 0;
    g.role = Role::Alone;
    g.exe = executable_id();
    if (g.exe.empty() || g.module.empty()) {
        warn("this executable cannot be told apart from others");
        return 0;
    }
    intern_atoms();
    bool interned = std::all_of(g.atoms, g.atoms + kAtoms, [](xcb_atom_t a) { return a != XCB_ATOM_NONE; });
    if (!interned || !make_window()) {
        warn("the display refused the registry of copies");
        return 0;
    }
    *own = instance_of(g.window);
    settle();
    await_owner_start();
    g.joined = true;
    // A later copy uses a class of the registry's, which must be there.
    if (g.previous && g.classes.empty())
        leave("the registry of copies " + registry_name() + " holds no class this copy can use");
    return g.previous;
}

void copies_class_registered(const ClassRecord& c) {
    if (!usable() || g.role == Role::Alone || known_class(c.name)) return;
    g.classes.push_back(c);
    std::vector<uint32_t> words;
    encode_class(c, &words);
    // Appended where the registry is: every copy hears of it.
    put_classes(registry_window(), XCB_PROP_MODE_APPEND, words);
    if (g.role == Role::Member) put_classes(g.window, XCB_PROP_MODE_APPEND, words);
    xcb_flush(g_x.c);
}

bool copies_class_missing(const char* name) {
    if (!usable() || !g.previous) return false;
    leave("the registry of copies " + registry_name() + " has no class '" + name + "'");
    return true;
}

bool copies_class_find(const char* name, ClassRecord* out) {
    if (!usable() || !name) return false;
    const ClassRecord* c = known_class(name);
    // A class registered since we last heard: the registry is asked again.
    if (!c && g.role != Role::Alone) {
        reread_classes();
        c = known_class(name);
    }
    if (c) *out = *c;
    return c != nullptr;
}

bool copies_clipboard_lock() {
    if (!usable() || !g.window) return true;
    // Only we give our lease away: holding it, we know without asking.
    if (g.lease) return g.open = true;
    uint64_t until = now_ms() + kLeaseAnswerMs;
    // A holder that gave it up may see it taken by a third before we look
    // again: that one is asked in turn, within the same time.
    while (now_ms() < until) {
        xcb_window_t holder = take_lease_if_free();
        if (holder == XCB_NONE || holder == g.window) return g.lease = g.open = true;
        Answer a = ask_release(until);
        if (a == Answer::Refused || a == Answer::Silent) return false;
    }
    return false;
}

void copies_clipboard_unlock() { g.open = false; }

bool copies_event(const xcb_generic_event_t* ev) {
    if (!usable() || !g.window) return false;
    switch (ev->response_type & 0x7F) {
        case XCB_DESTROY_NOTIFY: {
            auto e = reinterpret_cast<const xcb_destroy_notify_event_t*>(ev);
            if (g.role != Role::Member || e->window != g.owner) return false;
            // The copy that held the registry has gone: one of us takes it over.
            g.owner = 0;
            settle();
            return true;
        }
        case XCB_PROPERTY_NOTIFY: {
            auto e = reinterpret_cast<const xcb_property_notify_event_t*>(ev);
            if (g.role != Role::Member || e->window != g.owner) return false;
            if (e->atom == g.atoms[kClasses]) reread_classes();
            return true;
        }
        case XCB_SELECTION_CLEAR: {
            auto e = reinterpret_cast<const xcb_selection_clear_event_t*>(ev);
            if (e->owner != g.window) return false;
            // Our own giving up, or a stranger taking the lease from us.
            if (e->selection == g.atoms[kClipboardOpen]) {
                if (g.clears_due) --g.clears_due;
                else g.lease = false;
            }
            if (e->selection == g.atoms[kRegistry] && g.role == Role::Owner) {
                g.role = Role::Alone;
                if (g.warn) g.warn("display '" + g_x.display + "': another client took the registry of copies");
            }
            return true;
        }
        case XCB_SELECTION_REQUEST: {
            auto e = reinterpret_cast<const xcb_selection_request_event_t*>(ev);
            if (e->owner != g.window) return false;
            if (e->selection == g.atoms[kClipboardOpen] && e->target == g.atoms[kRelease]) answer_release(e);
            else notify(e, XCB_NONE);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace plat::x11
