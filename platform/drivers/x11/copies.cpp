// copies.cpp: the registry of a module's copies on the display.  Start
// reading at copies_enter().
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
// copy is still starting, and a copy joining it waits for it (join.cpp).
// The server drops a selection with its owner's window, so nothing of a
// copy outlives it.
//
// Every copy in the registry marks its own window with the classes it
// knows too, so that a copy that finds no owner still finds the copies
// that run (one stopped, say, while the owner went) among the root's
// windows, and joins them.
//
// Instance handles come from the client's resource base, which no two
// clients connected at once share.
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

#include "connection.h"
#include "copies_record.h"
#include "driver_calls.h"

namespace plat::x11 {

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&free)>;

template <typename T>
Reply<T> reply(T* r) {
    after_reply();
    return Reply<T>(r, free);
}

void warn(const std::string& what) {
    if (g_x.warn) g_x.warn("display '" + g_x.display + "': " + what + "; running as a first copy");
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
    for (unsigned char ch : g_x.copies.exe) h = (h ^ ch) * 0x100000001b3ull;
    char hex[17];
    snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return "_PLAT_COPIES_" + g_x.module_name + "_" + hex;
}

void intern_atoms() {
    std::string names[kCopiesAtoms] = {registry_name(), "_PLAT_COPY_EXE", "_PLAT_COPY_CLASSES",
                                       "_PLAT_CLIPBOARD_OPEN", "_PLAT_CLIPBOARD_RELEASE"};
    xcb_intern_atom_cookie_t cookies[kCopiesAtoms];
    for (int i = 0; i < kCopiesAtoms; ++i)
        cookies[i] = xcb_intern_atom(g_x.c, 0, static_cast<uint16_t>(names[i].size()), names[i].c_str());
    for (int i = 0; i < kCopiesAtoms; ++i) {
        auto r = reply(xcb_intern_atom_reply(g_x.c, cookies[i], nullptr));
        g_x.copies.atoms[i] = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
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
    for (const ClassRecord& c : g_x.copies.classes) encode_class(c, &words);
    return words;
}

void put_classes(xcb_window_t w, uint8_t mode, const std::vector<uint32_t>& words) {
    xcb_atom_t classes = g_x.copies.atoms[kClasses];
    xcb_change_property(g_x.c, mode, w, classes, classes, 32, static_cast<uint32_t>(words.size()), words.data());
}

const ClassRecord* known_class(const std::string& name) {
    for (const ClassRecord& c : g_x.copies.classes)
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
    Copies& copies = g_x.copies;
    bool added = false;
    for (const ClassRecord& c : got)
        if (!known_class(c.name)) copies.classes.push_back(c), added = true;
    if (added && copies.role == Role::Member) put_classes(copies.window, XCB_PROP_MODE_REPLACE, encoded_classes());
}

// Our hidden window, with the executable's identity on it (the classes
// come with the first one registered); false when the display refused it.
bool make_window() {
    Copies& copies = g_x.copies;
    copies.window = xcb_generate_id(g_x.c);
    uint32_t values[] = {1};
    xcb_void_cookie_t made = xcb_create_window_checked(g_x.c, 0, copies.window, g_x.screen->root, -1, -1, 1, 1, 0,
                                                       XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                                                       XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_void_cookie_t exe = xcb_change_property_checked(g_x.c, XCB_PROP_MODE_REPLACE, copies.window,
                                                        copies.atoms[kExe], XCB_ATOM_STRING, 8,
                                                        static_cast<uint32_t>(copies.exe.size()), copies.exe.data());
    Reply<xcb_generic_error_t> e1 = reply(xcb_request_check(g_x.c, made));
    Reply<xcb_generic_error_t> e2 = reply(xcb_request_check(g_x.c, exe));
    if (!e1 && !e2) return true;
    if (!e1) xcb_destroy_window(g_x.c, copies.window);
    copies.window = 0;
    return false;
}

// Under the grab, with nobody owning the registry: ours, and a copy that
// takes it over puts the classes it knows on its window.  False when the
// display did not give it to us.
bool claim() {
    Copies& copies = g_x.copies;
    if (copies.joined || !copies.classes.empty())
        put_classes(copies.window, XCB_PROP_MODE_REPLACE, encoded_classes());
    xcb_set_selection_owner(g_x.c, copies.window, copies.atoms[kRegistry], XCB_CURRENT_TIME);
    if (selection_owner(copies.atoms[kRegistry]) != copies.window) {
        warn("the display did not give this copy the registry of copies");
        return false;
    }
    copies.role = Role::Owner;
    copies.owner = 0;
    return true;
}

// The classes of owner's property; false with why when it is not a registry's.
bool read_classes(xcb_get_property_reply_t* r, std::vector<ClassRecord>* out, std::string* why) {
    if (!r) return (*why = "its classes cannot be read", false);
    if (r->type == XCB_ATOM_NONE) {
        out->clear();
        return true;
    }
    if (r->type != g_x.copies.atoms[kClasses] || r->format != 32 || r->bytes_after != 0)
        return (*why = "its classes are not in the registry's form", false);
    auto words = static_cast<const uint32_t*>(xcb_get_property_value(r));
    return decode_classes(words, static_cast<size_t>(xcb_get_property_value_length(r)) / 4, out, why);
}

xcb_get_property_cookie_t ask_classes(xcb_window_t w) {
    return xcb_get_property(g_x.c, 0, w, g_x.copies.atoms[kClasses], XCB_ATOM_ANY, 0, 0x10000);
}

// Under the grab: owner is another copy's window; we watch it and take its
// classes.  False with a warning when it is not one of ours.
bool follow(xcb_window_t owner) {
    Copies& copies = g_x.copies;
    uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(g_x.c, owner, XCB_CW_EVENT_MASK, &mask);
    auto exe_cookie = xcb_get_property(g_x.c, 0, owner, copies.atoms[kExe], XCB_ATOM_ANY, 0, 64);
    auto classes_cookie = ask_classes(owner);
    auto exe = reply(xcb_get_property_reply(g_x.c, exe_cookie, nullptr));
    auto classes = reply(xcb_get_property_reply(g_x.c, classes_cookie, nullptr));
    std::string why;
    bool exe_ok = exe && exe->type == XCB_ATOM_STRING && exe->format == 8 && exe->bytes_after == 0 &&
                  std::string(static_cast<const char*>(xcb_get_property_value(exe.get())),
                              static_cast<size_t>(xcb_get_property_value_length(exe.get()))) == copies.exe;
    if (!exe_ok) why = "its owner does not name this executable";
    std::vector<ClassRecord> got;
    if (exe_ok && read_classes(classes.get(), &got, &why)) {
        copies.role = Role::Member;
        copies.owner = owner;
        copies.previous = instance_of(owner);
        copies.owner_started = classes->type != XCB_ATOM_NONE;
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
    return id == g_x.copies.exe && classes->type == g_x.copies.atoms[kClasses] && read_classes(classes, out, &why) &&
           !out->empty() && all_usable(*out);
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
        cookies.push_back(xcb_get_property(g_x.c, 0, children[i], g_x.copies.atoms[kExe], XCB_ATOM_STRING, 0, 64));
        cookies.push_back(ask_classes(children[i]));
    }
    xcb_window_t found = 0;
    for (int i = 0; i < n; ++i) {
        auto exe = reply(xcb_get_property_reply(g_x.c, cookies[2 * i], nullptr));
        auto cls = reply(xcb_get_property_reply(g_x.c, cookies[2 * i + 1], nullptr));
        if (!found && children[i] != g_x.copies.window && marked_copy(exe.get(), cls.get(), classes))
            found = children[i];
    }
    return found;
}

// Under the grab, joining with nobody owning the registry: the registry
// becomes ours, with the classes of a copy that runs if there is one.
bool claim_at_join() {
    std::vector<ClassRecord> classes;
    xcb_window_t running = running_copy(&classes);
    if (running) g_x.copies.classes = std::move(classes);
    if (!claim()) return false;
    g_x.copies.previous = running ? instance_of(running) : 0;
    return true;
}

// Out of the registry, as a first copy on its own: we watch nobody, own
// nothing and carry no mark.
void leave(const std::string& why) {
    Copies& copies = g_x.copies;
    uint32_t none = 0;
    if (copies.role == Role::Member) xcb_change_window_attributes(g_x.c, copies.owner, XCB_CW_EVENT_MASK, &none);
    if (copies.role == Role::Owner)
        xcb_set_selection_owner(g_x.c, XCB_NONE, copies.atoms[kRegistry], XCB_CURRENT_TIME);
    xcb_delete_property(g_x.c, copies.window, copies.atoms[kClasses]);
    xcb_flush(g_x.c);
    copies.role = Role::Alone;
    copies.owner = 0;
    copies.previous = 0;
    copies.classes.clear();
    warn(why);
}

bool usable() { return g_x.copies.role != Role::None && g_x.c && !broken(); }

// The registry's window: ours or the owner's.
xcb_window_t registry_window() {
    return g_x.copies.role == Role::Owner ? g_x.copies.window : g_x.copies.owner;
}

}  // namespace

void copies_open() {
    g_x.copies = Copies{};
    g_x.lease = Lease{};
}

bool copies_enter(HINSTANCE* own) {
    Copies& copies = g_x.copies;
    *own = 0;
    if (!g_x.c || broken() || copies.role != Role::None) return false;
    copies.role = Role::Alone;
    copies.exe = executable_id();
    if (copies.exe.empty() || g_x.module_name.empty()) {
        warn("this executable cannot be told apart from others");
        return false;
    }
    intern_atoms();
    bool interned =
        std::all_of(copies.atoms, copies.atoms + kCopiesAtoms, [](xcb_atom_t a) { return a != XCB_ATOM_NONE; });
    if (!interned || !make_window()) {
        warn("the display refused the registry of copies");
        return false;
    }
    *own = instance_of(copies.window);
    copies_settle();
    return true;
}

HINSTANCE copies_entered() {
    Copies& copies = g_x.copies;
    copies.joined = true;
    // A later copy uses a class of the registry's, which must be there.
    if (copies.previous && copies.classes.empty())
        leave("the registry of copies " + registry_name() + " holds no class this copy can use");
    return copies.previous;
}

bool copies_settle() {
    Copies& copies = g_x.copies;
    xcb_grab_server(g_x.c);
    xcb_window_t owner = selection_owner(copies.atoms[kRegistry]);
    bool in = owner != XCB_NONE ? follow(owner) : copies.joined ? claim() : claim_at_join();
    xcb_ungrab_server(g_x.c);
    xcb_flush(g_x.c);
    if (!in) {
        copies.role = Role::Alone;
        copies.owner = 0;
        copies.previous = 0;
    }
    return in;
}

void copies_reread_classes() {
    auto r = reply(xcb_get_property_reply(g_x.c, ask_classes(registry_window()), nullptr));
    std::vector<ClassRecord> got;
    std::string why;
    // A property changed in between (or a stranger's writing) keeps what we knew.
    if (read_classes(r.get(), &got, &why)) learn(got);
}

xcb_window_t copies_window() { return usable() ? g_x.copies.window : 0; }

void copies_class_registered(const ClassRecord& c) {
    Copies& copies = g_x.copies;
    if (!usable() || copies.role == Role::Alone || known_class(c.name)) return;
    copies.classes.push_back(c);
    std::vector<uint32_t> words;
    encode_class(c, &words);
    // Appended where the registry is: every copy hears of it.
    put_classes(registry_window(), XCB_PROP_MODE_APPEND, words);
    if (copies.role == Role::Member) put_classes(copies.window, XCB_PROP_MODE_APPEND, words);
    xcb_flush(g_x.c);
}

bool copies_class_missing(const char* name) {
    if (!usable() || !g_x.copies.previous) return false;
    leave("the registry of copies " + registry_name() + " has no class '" + name + "'");
    return true;
}

bool copies_class_find(const char* name, ClassRecord* out) {
    if (!usable() || !name) return false;
    const ClassRecord* c = known_class(name);
    // A class registered since we last heard: the registry is asked again.
    if (!c && g_x.copies.role != Role::Alone) {
        copies_reread_classes();
        c = known_class(name);
    }
    if (c) *out = *c;
    return c != nullptr;
}

bool copies_event(const xcb_generic_event_t* ev) {
    Copies& copies = g_x.copies;
    if (!copies_window()) return false;
    switch (ev->response_type & 0x7F) {
        case XCB_DESTROY_NOTIFY: {
            auto e = reinterpret_cast<const xcb_destroy_notify_event_t*>(ev);
            if (copies.role != Role::Member || e->window != copies.owner) return false;
            // The copy that held the registry has gone: one of us takes it over.
            copies.owner = 0;
            copies_settle();
            return true;
        }
        case XCB_PROPERTY_NOTIFY: {
            auto e = reinterpret_cast<const xcb_property_notify_event_t*>(ev);
            if (copies.role != Role::Member || e->window != copies.owner) return false;
            if (e->atom == copies.atoms[kClasses]) copies_reread_classes();
            return true;
        }
        case XCB_SELECTION_CLEAR: {
            // The lease's are serve.cpp's; any other selection of our window is ours.
            auto e = reinterpret_cast<const xcb_selection_clear_event_t*>(ev);
            if (e->owner != copies.window) return false;
            if (e->selection == copies.atoms[kRegistry] && copies.role == Role::Owner) {
                copies.role = Role::Alone;
                if (g_x.warn) g_x.warn("display '" + g_x.display + "': another client took the registry of copies");
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace plat::x11
