// toplevel.cpp: creating, describing, mapping, configuring and destroying
// the X window of each of the program's windows, from what the core says
// of it.
//
// The core's state is the truth; the X window follows it in
// toplevel_geometry().  What the window manager or the user does comes the
// other way, through the core's queue (events.cpp); while such a request
// is on its way, the X side is not forced back to the core's older state.
#include "toplevel.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "charset.h"
#include "connection.h"
#include "driver_calls.h"
#include "icon.h"
#include "present.h"

namespace plat::x11 {

namespace {

// WM_NORMAL_HINTS flags and WM_HINTS fields (ICCCM 4.1.2).
constexpr uint32_t kUSPosition = 1, kUSSize = 2, kPWinGravity = 512;
constexpr uint32_t kStaticGravity = 10;
constexpr uint32_t kInputHint = 1, kStateHint = 2;
constexpr uint32_t kNormalState = 1, kIconicState = 3;
// The cascade's steps, as the core counts them.
constexpr uint32_t kCascadeSteps = 8;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&free)>;

void set_property(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type, uint8_t format, uint32_t n, const void* data) {
    xcb_change_property(g_x.c, XCB_PROP_MODE_REPLACE, w, prop, type, format, n, data);
}

void set_string(xcb_window_t w, xcb_atom_t prop, const std::string& s) {
    set_property(w, prop, XCB_ATOM_STRING, 8, static_cast<uint32_t>(s.size()), s.data());
}

// The arrow of the cursor font, the shape users expect of the class cursor.
xcb_cursor_t arrow() {
    xcb_cursor_t& arrow = g_x.windows.arrow;
    if (arrow) return arrow;
    xcb_font_t font = xcb_generate_id(g_x.c);
    xcb_open_font(g_x.c, font, 6, "cursor");
    arrow = xcb_generate_id(g_x.c);
    constexpr uint16_t kLeftPtr = 68;
    xcb_create_glyph_cursor(g_x.c, arrow, font, font, kLeftPtr, kLeftPtr + 1, 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF);
    xcb_close_font(g_x.c, font);
    return arrow;
}

int size_of(int v) { return std::clamp(v, 1, 0x7FFF); }

void set_size_hints(const Toplevel* t, bool default_position) {
    uint32_t hints[18] = {};
    // No position of the program's own: the window manager places it.
    hints[0] = (default_position ? 0 : kUSPosition) | kUSSize | kPWinGravity;
    hints[1] = static_cast<uint32_t>(t->x);
    hints[2] = static_cast<uint32_t>(t->y);
    hints[3] = static_cast<uint32_t>(t->w);
    hints[4] = static_cast<uint32_t>(t->h);
    // Static gravity: the position is the client area's own, as the core has it.
    hints[17] = kStaticGravity;
    set_property(t->id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
}

void set_wm_hints(const Toplevel* t, bool iconic) {
    uint32_t hints[9] = {kInputHint | kStateHint, 1, iconic ? kIconicState : kNormalState};
    set_property(t->id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
}

void describe(const Toplevel* t, const WindowInfo& wi) {
    std::string cls = g_x.module_name + '\0' + wi.class_name + '\0';
    set_property(t->id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, static_cast<uint32_t>(cls.size()), cls.data());
    toplevel_caption(t->hwnd, wi.caption);
    xcb_atom_t protocols[] = {atom(A_WM_DELETE_WINDOW), atom(A_NET_WM_PING)};
    set_property(t->id, atom(A_WM_PROTOCOLS), XCB_ATOM_ATOM, 32, 2, protocols);
    uint32_t pid = static_cast<uint32_t>(getpid());
    set_property(t->id, atom(A_NET_WM_PID), XCB_ATOM_CARDINAL, 32, 1, &pid);
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) set_string(t->id, atom(A_WM_CLIENT_MACHINE), host);
    set_size_hints(t, wi.default_position);
    set_wm_hints(t, wi.minimized);
    if (wi.has_icon) {
        std::vector<uint32_t> icon = icon_pixels();
        set_property(t->id, atom(A_NET_WM_ICON), XCB_ATOM_CARDINAL, 32, static_cast<uint32_t>(icon.size()),
                     icon.data());
    }
}

Toplevel* create(HWND hwnd, const WindowInfo& wi) {
    auto owned = std::make_unique<Toplevel>();
    Toplevel* t = owned.get();
    t->hwnd = hwnd;
    t->x = wi.client.x0;
    t->y = wi.client.y0;
    t->w = size_of(wi.client.x1 - wi.client.x0);
    t->h = size_of(wi.client.y1 - wi.client.y0);
    t->id = xcb_generate_id(g_x.c);
    const xcb_screen_t* s = g_x.screen;
    uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BIT_GRAVITY | XCB_CW_EVENT_MASK | (wi.has_cursor ? XCB_CW_CURSOR : 0);
    // The server keeps the pixels of a window sized smaller and exposes
    // only what a larger size uncovers, as the original repainted.
    uint32_t values[4] = {s->white_pixel, XCB_GRAVITY_NORTH_WEST,
                          XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE |
                              XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                              XCB_EVENT_MASK_POINTER_MOTION,
                          wi.has_cursor ? arrow() : 0};
    t->made = xcb_create_window(g_x.c, XCB_COPY_FROM_PARENT, t->id, s->root, static_cast<int16_t>(t->x),
                      static_cast<int16_t>(t->y), static_cast<uint16_t>(t->w), static_cast<uint16_t>(t->h), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, mask, values).sequence;
    t->gc = xcb_generate_id(g_x.c);
    uint32_t no_exposures = 0;
    xcb_create_gc(g_x.c, t->gc, t->id, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);
    g_x.windows.by_id[t->id] = t;
    g_x.windows.by_hwnd[hwnd] = std::move(owned);
    describe(t, wi);
    // Copies started later see the step this window took.
    auto step = g_x.windows.steps.find(hwnd);
    if (step != g_x.windows.steps.end()) {
        uint32_t n = static_cast<uint32_t>(step->second);
        set_property(t->id, atom(A_CASCADE_STEP), XCB_ATOM_CARDINAL, 32, 1, &n);
        g_x.windows.steps.erase(step);
    }
    return t;
}

// The program moved or sized its window: the X window follows, unless the
// user's own resize or move is still on its way to the core.
void follow_place(Toplevel* t, const WindowInfo& wi) {
    int cw = size_of(wi.client.x1 - wi.client.x0), ch = size_of(wi.client.y1 - wi.client.y0);
    if (t->resize_posted && cw == t->posted_w && ch == t->posted_h) t->resize_posted = false;
    if (t->move_posted && wi.client.x0 == t->posted_x && wi.client.y0 == t->posted_y) t->move_posted = false;
    bool sized = !t->resize_posted && (cw != t->w || ch != t->h);
    bool moved = !t->move_posted && (wi.client.x0 != t->x || wi.client.y0 != t->y);
    if (!sized && !moved) return;
    if (moved) t->x = wi.client.x0, t->y = wi.client.y0;
    if (sized) t->w = cw, t->h = ch;
    uint32_t v[4] = {static_cast<uint32_t>(t->x), static_cast<uint32_t>(t->y), static_cast<uint32_t>(t->w),
                     static_cast<uint32_t>(t->h)};
    xcb_configure_window(g_x.c, t->id,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, v);
    set_size_hints(t, wi.default_position);
}

void iconify(Toplevel* t) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = t->id;
    m.type = atom(A_WM_CHANGE_STATE);
    m.data.data32[0] = kIconicState;
    xcb_send_event(g_x.c, 0, g_x.screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&m));
}

void map(Toplevel* t) {
    xcb_map_window(g_x.c, t->id);
    t->mapped = true;
    t->own_expose = true;
}

// Withdraws the window (ICCCM 4.1.4): unmapped, and the window manager told.
void withdraw(Toplevel* t) {
    xcb_unmap_window(g_x.c, t->id);
    ++t->unmaps_asked;
    t->mapped = false;
    t->iconic = false;
    // SendEvent takes 32 bytes, more than this event's record.
    union {
        xcb_unmap_notify_event_t u;
        char bytes[32];
    } e{};
    e.u.response_type = XCB_UNMAP_NOTIFY;
    e.u.event = g_x.screen->root;
    e.u.window = t->id;
    xcb_send_event(g_x.c, 0, g_x.screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, e.bytes);
}

// Shown, hidden, minimised or restored by the program.
void follow_state(Toplevel* t, const WindowInfo& wi) {
    if (!wi.visible) {
        if (t->mapped) withdraw(t);
        return;
    }
    if (!t->mapped) {
        set_wm_hints(t, wi.minimized);
        map(t);
        t->iconic = wi.minimized;
        return;
    }
    // The states the core passes through while more of the window
    // manager's commands wait in its queue are not the program's own: the
    // X window stays as the server shows it.
    if (input::state_queued(t->hwnd)) return;
    // Restored before the window manager carried out the iconify (one that
    // never answers, never will): the next minimise asks again.
    if (!wi.minimized) t->iconify_asked = false;
    if (wi.minimized == t->iconic) return;
    if (wi.minimized && !t->iconify_asked) {
        t->iconify_asked = true;
        iconify(t);
    } else if (!wi.minimized) {
        // Mapping an icon again asks the window manager to restore it.
        map(t);
    }
}

// Whether a window manager runs: it redirects the root's children.
bool managed() {
    Reply<xcb_get_window_attributes_reply_t> r(
        xcb_get_window_attributes_reply(g_x.c, xcb_get_window_attributes(g_x.c, g_x.screen->root), nullptr), free);
    after_reply();
    return r && (r->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
}

// The cascade steps that windows on the screen took, read in one batch.
std::vector<bool> steps_taken() {
    std::vector<bool> taken(kCascadeSteps, false);
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(g_x.c, xcb_query_tree(g_x.c, g_x.screen->root), nullptr),
                                       free);
    if (!tree) return after_reply(), taken;
    const xcb_window_t* kids = xcb_query_tree_children(tree.get());
    std::vector<xcb_get_property_cookie_t> cookies;
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        cookies.push_back(xcb_get_property(g_x.c, 0, kids[i], atom(A_CASCADE_STEP), XCB_ATOM_CARDINAL, 0, 1));
    for (xcb_get_property_cookie_t c : cookies) {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(g_x.c, c, nullptr), free);
        if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) != 4) continue;
        uint32_t n = *static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
        if (n < kCascadeSteps) taken[n] = true;
    }
    after_reply();
    return taken;
}

}  // namespace

void toplevel_init() { g_x.windows.lost = false; }

bool toplevel_main_refused() {
    Toplevel* t = toplevel_of(main_window());
    return t && t->refused;
}

bool toplevel_refused(const xcb_generic_error_t* e) {
    static const char* const kNames[] = {"", "BadRequest", "BadValue", "BadWindow", "BadPixmap", "BadAtom",
                                         "BadCursor", "BadFont", "BadMatch", "BadDrawable", "BadAccess", "BadAlloc"};
    // Errors are rare: a walk over the windows finds the one made by that request.
    for (auto& [hwnd, t] : g_x.windows.by_hwnd) {
        if (t->made != e->full_sequence || t->refused) continue;
        t->refused = true;
        std::string code = e->error_code < std::size(kNames) ? kNames[e->error_code] : std::to_string(e->error_code);
        if (g_x.warn)
            g_x.warn("display '" + g_x.display + "': the server refused to create a window (" + code + "); closing");
        input::close(t->hwnd);
        return true;
    }
    return false;
}

Toplevel* toplevel_of(HWND hwnd) {
    auto it = g_x.windows.by_hwnd.find(hwnd);
    return it != g_x.windows.by_hwnd.end() ? it->second.get() : nullptr;
}

Toplevel* toplevel_by_id(xcb_window_t id) {
    auto it = g_x.windows.by_id.find(id);
    return it != g_x.windows.by_id.end() ? it->second : nullptr;
}

void toplevel_geometry(HWND hwnd) {
    WindowInfo wi;
    if (broken() || !window_info(hwnd, &wi)) return;
    Toplevel* t = toplevel_of(hwnd);
    if (t && t->gone) return;
    // A window that was never shown needs no X window yet.
    if (!t && !wi.visible) return;
    if (!t) t = create(hwnd, wi);
    if (!wi.minimized) follow_place(t, wi);
    follow_state(t, wi);
    xcb_flush(g_x.c);
}

void toplevel_caption(HWND hwnd, const char* text) {
    Toplevel* t = toplevel_of(hwnd);
    if (!t || t->gone || broken()) return;
    std::string utf8 = cp1252_to_utf8(text);
    set_property(t->id, atom(A_NET_WM_NAME), atom(A_UTF8_STRING), 8, static_cast<uint32_t>(utf8.size()), utf8.data());
    set_string(t->id, XCB_ATOM_WM_NAME, cp1252_to_latin1(text));
    xcb_flush(g_x.c);
}

void toplevel_present(HWND hwnd, const Rect& r) {
    Toplevel* t = toplevel_of(hwnd);
    const Framebuffer* fb = window_framebuffer(hwnd);
    if (!t || !fb || !t->mapped || t->gone) return;
    Rect c{std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, fb->width), std::min(r.y1, fb->height)};
    present(t->id, t->gc, &t->surface, *fb, c);
}

void toplevel_destroyed(HWND hwnd) {
    Windows& windows = g_x.windows;
    windows.steps.erase(hwnd);
    auto it = windows.by_hwnd.find(hwnd);
    if (it == windows.by_hwnd.end()) return;
    Toplevel* t = it->second.get();
    surface_free(&t->surface);
    if (!broken()) {
        xcb_free_gc(g_x.c, t->gc);
        if (!t->gone) xcb_destroy_window(g_x.c, t->id);
        xcb_flush(g_x.c);
    }
    windows.by_id.erase(t->id);
    windows.by_hwnd.erase(it);
}

void toplevel_lost(Toplevel* t) {
    t->gone = true;
    t->mapped = false;
    g_x.windows.lost = true;
    WindowInfo wi;
    const char* caption = window_info(t->hwnd, &wi) ? wi.caption : "";
    char id[16];
    snprintf(id, sizeof id, "0x%08x", t->id);
    if (g_x.warn)
        g_x.warn("display '" + g_x.display + "': another client destroyed the window " + id + " \"" +
                 cp1252_to_utf8(caption) + "\"; the program's window is destroyed too");
    input::destroyed(t->hwnd);
}

bool toplevel_orphaned() { return g_x.windows.lost && g_x.windows.by_hwnd.empty(); }

int toplevel_cascade_step(HWND hwnd) {
    if (broken() || managed()) return -1;
    // The first step that no window shown now has taken (another copy's,
    // or one of ours); a window that closed leaves its step free.
    std::vector<bool> taken = steps_taken();
    for (const auto& [other, s] : g_x.windows.steps) taken[static_cast<size_t>(s)] = true;
    int step = static_cast<int>(std::find(taken.begin(), taken.end(), false) - taken.begin());
    if (step == kCascadeSteps) step = 0;
    g_x.windows.steps[hwnd] = step;
    return step;
}

void toplevel_free_all() {
    // The last made goes first.
    std::vector<std::pair<unsigned, HWND>> made;
    for (const auto& [hwnd, t] : g_x.windows.by_hwnd) made.emplace_back(t->made, hwnd);
    std::sort(made.rbegin(), made.rend());
    for (const auto& [sequence, hwnd] : made) toplevel_destroyed(hwnd);
    xcb_cursor_t& arrow = g_x.windows.arrow;
    if (arrow && !broken()) xcb_free_cursor(g_x.c, arrow);
    arrow = 0;
}

}  // namespace plat::x11
