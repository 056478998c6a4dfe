// events.cpp: the event table, one handler per X event type.
//
// Start reading at kHandlers.  A handler turns the event into the core's
// input vocabulary (input.h), which queues it as the original's requests
// were queued; nothing here calls program code.  Events for windows we do
// not know are passed to the clipboard (serve.cpp, then
// clipboard_bridge.cpp) or dropped.
#include "events.h"

#include <cstdlib>
#include <memory>

#include "clipboard_bridge.h"
#include "connection.h"
#include "copies.h"
#include "driver_calls.h"
#include "serve.h"
#include "toplevel.h"
#include "wait.h"

namespace plat::x11 {

namespace {

using Handler = void (*)(const xcb_generic_event_t* e);

template <typename T>
const T* as(const xcb_generic_event_t* e) {
    return reinterpret_cast<const T*>(e);
}

void to_clipboard(const xcb_generic_event_t* e) {
    if (!serve_clipboard(e)) clipboard_event(e);
}

// Exposed parts are invalid, to be repainted by the program, as the
// original kept no saved bits.  The exposure that our own map brings is
// the show or restore that the core has already invalidated, and so is
// what a larger size uncovers (the core's resize invalidates it): the
// framebuffer is shown there instead.  One sent by a client, or merged
// with others while a clipboard wait kept it, is never only our map's.
void on_expose(const xcb_generic_event_t* ev) {
    auto e = as<xcb_expose_event_t>(ev);
    Toplevel* t = toplevel_by_id(e->window);
    if (!t) return;
    Rect r{e->x, e->y, e->x + e->width, e->y + e->height};
    bool own = t->own_expose && !(e->response_type & 0x80);
    bool uncovered_by_growth = t->growth_expose && (r.x0 >= t->grown_w || r.y0 >= t->grown_h);
    if (own || uncovered_by_growth)
        toplevel_present(t->hwnd, r);
    else
        input::invalidate(t->hwnd, &r);
    if (e->count == 0) t->own_expose = t->growth_expose = false;
}

// Asks the core for a state unless it is on its way there already.
void post_state(Toplevel* t, bool minimized) {
    WindowInfo wi;
    if (!window_info(t->hwnd, &wi)) return;
    bool heading = input::state_queued(t->hwnd) ? t->posted_minimized : wi.minimized;
    if (heading == minimized) return;
    t->posted_minimized = minimized;
    if (minimized)
        input::minimize(t->hwnd);
    else
        input::restore(t->hwnd);
}

void became_iconic(Toplevel* t) {
    if (t->iconic) return;
    t->iconic = true;
    t->iconify_asked = false;
    post_state(t, true);
}

void became_normal(Toplevel* t) {
    if (!t->iconic) return;
    t->iconic = false;
    t->own_expose = true;
    post_state(t, false);
}

void on_configure(const xcb_generic_event_t* ev) {
    auto e = as<xcb_configure_notify_event_t>(ev);
    Toplevel* t = toplevel_by_id(e->window);
    if (!t) return;
    // Inside a frame, only the window manager's own notices give root coordinates.
    if ((e->response_type & 0x80) || !t->reparented) {
        if (e->x != t->x || e->y != t->y) {
            t->x = e->x;
            t->y = e->y;
            t->move_posted = true;
            t->posted_x = t->x;
            t->posted_y = t->y;
            input::moved(t->hwnd, t->x, t->y);
        }
    }
    if (e->width == t->w && e->height == t->h) return;
    if (e->width > t->w || e->height > t->h) {
        t->growth_expose = true;
        t->grown_w = t->w;
        t->grown_h = t->h;
    }
    t->w = e->width;
    t->h = e->height;
    int cw = t->w, ch = t->h;
    drag_limit(&cw, &ch);
    t->resize_posted = true;
    t->posted_w = cw;
    t->posted_h = ch;
    input::resize(t->hwnd, t->w, t->h);
}

// Whether the X window still exists: one that another client destroys is
// unmapped first, and that is no iconify.
bool exists(xcb_window_t w) {
    xcb_get_window_attributes_reply_t* r =
        xcb_get_window_attributes_reply(g_x.c, xcb_get_window_attributes(g_x.c, w), nullptr);
    after_reply();
    free(r);
    return r != nullptr;
}

void on_unmap(const xcb_generic_event_t* ev) {
    auto e = as<xcb_unmap_notify_event_t>(ev);
    Toplevel* t = toplevel_by_id(e->window);
    if (!t || e->event != e->window) return;
    if (t->unmaps_asked > 0) {
        --t->unmaps_asked;
        return;
    }
    // Unmapped by someone else: the window manager made it an icon.
    if (exists(t->id)) became_iconic(t);
}

void on_map(const xcb_generic_event_t* ev) {
    auto e = as<xcb_map_notify_event_t>(ev);
    if (e->event != e->window) return;
    if (Toplevel* t = toplevel_by_id(e->window)) became_normal(t);
}

void on_reparent(const xcb_generic_event_t* ev) {
    auto e = as<xcb_reparent_notify_event_t>(ev);
    if (Toplevel* t = toplevel_by_id(e->window)) t->reparented = e->parent != g_x.screen->root;
}

// WM_STATE, set by the window manager: normal or iconic.
void on_property(const xcb_generic_event_t* ev) {
    auto e = as<xcb_property_notify_event_t>(ev);
    Toplevel* t = toplevel_by_id(e->window);
    if (!t) {
        to_clipboard(ev);
        return;
    }
    if (e->atom != atom(A_WM_STATE) || e->state != XCB_PROPERTY_NEW_VALUE) return;
    xcb_get_property_cookie_t c = xcb_get_property(g_x.c, 0, t->id, atom(A_WM_STATE), XCB_ATOM_ANY, 0, 1);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> r(xcb_get_property_reply(g_x.c, c, nullptr), free);
    after_reply();
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4) return;
    uint32_t state = *static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    if (state == 3) became_iconic(t);
    if (state == 1) became_normal(t);
}

void on_client_message(const xcb_generic_event_t* ev) {
    if (ping_answered(ev)) return;
    auto e = as<xcb_client_message_event_t>(ev);
    Toplevel* t = toplevel_by_id(e->window);
    if (!t || e->type != atom(A_WM_PROTOCOLS) || e->format != 32) return;
    if (e->data.data32[0] == atom(A_WM_DELETE_WINDOW)) input::close(t->hwnd);
}

// Our own windows are forgotten before their DestroyNotify comes, so one
// still known was destroyed by another client; one sent by a client is not
// believed (only the server destroys windows).
void on_destroy(const xcb_generic_event_t* ev) {
    auto e = as<xcb_destroy_notify_event_t>(ev);
    Toplevel* t = toplevel_by_id(e->window);
    if (!t || t->gone || (e->response_type & 0x80) || e->event != e->window) return to_clipboard(ev);
    toplevel_lost(t);
}

// Buttons and keys as the pointer has them, in the original's MK_ bits.
WPARAM keys_of(uint16_t state) {
    WPARAM k = 0;
    if (state & XCB_KEY_BUT_MASK_BUTTON_1) k |= MK_LBUTTON;
    if (state & XCB_KEY_BUT_MASK_BUTTON_3) k |= MK_RBUTTON;
    if (state & XCB_KEY_BUT_MASK_SHIFT) k |= MK_SHIFT;
    if (state & XCB_KEY_BUT_MASK_CONTROL) k |= MK_CONTROL;
    if (state & XCB_KEY_BUT_MASK_BUTTON_2) k |= MK_MBUTTON;
    return k;
}

// A press gives us an implicit grab; the original did not capture the
// mouse, so it is let go at once: a release over another window goes there.
void on_button(const xcb_generic_event_t* ev) {
    auto e = as<xcb_button_press_event_t>(ev);
    bool press = (e->response_type & 0x7F) == XCB_BUTTON_PRESS;
    if (press) {
        xcb_ungrab_pointer(g_x.c, e->time);
        xcb_flush(g_x.c);
    }
    Toplevel* t = toplevel_by_id(e->event);
    if (!t || e->detail != 1) return;
    WPARAM keys = keys_of(e->state);
    keys = press ? (keys | MK_LBUTTON) : (keys & ~MK_LBUTTON);
    input::mouse(t->hwnd, press ? WM_LBUTTONDOWN : WM_LBUTTONUP, e->event_x, e->event_y, keys);
}

void on_motion(const xcb_generic_event_t* ev) {
    auto e = as<xcb_motion_notify_event_t>(ev);
    Toplevel* t = toplevel_by_id(e->event);
    if (!t || e->event_x < 0 || e->event_y < 0 || e->event_x >= t->w || e->event_y >= t->h) return;
    input::mouse(t->hwnd, WM_MOUSEMOVE, e->event_x, e->event_y, keys_of(e->state));
}

struct Row {
    uint8_t type;
    Handler handler;
};

const Row kHandlers[] = {
    {XCB_EXPOSE, on_expose},
    {XCB_CONFIGURE_NOTIFY, on_configure},
    {XCB_UNMAP_NOTIFY, on_unmap},
    {XCB_MAP_NOTIFY, on_map},
    {XCB_REPARENT_NOTIFY, on_reparent},
    {XCB_PROPERTY_NOTIFY, on_property},
    {XCB_CLIENT_MESSAGE, on_client_message},
    {XCB_BUTTON_PRESS, on_button},
    {XCB_BUTTON_RELEASE, on_button},
    {XCB_MOTION_NOTIFY, on_motion},
    // The clipboard's.
    {XCB_SELECTION_REQUEST, to_clipboard},
    {XCB_SELECTION_NOTIFY, to_clipboard},
    {XCB_SELECTION_CLEAR, to_clipboard},
    {XCB_DESTROY_NOTIFY, on_destroy},  // ours by another client, or a requestor of ours gone
};

}  // namespace

void handle(xcb_generic_event_t* e) {
    std::unique_ptr<xcb_generic_event_t, decltype(&free)> owned(e, free);
    uint8_t type = e->response_type & 0x7F;
    // Errors of requests nobody checks: a window already gone, and the like;
    // only a refused window of ours is news.
    if (type == 0) {
        toplevel_refused(reinterpret_cast<xcb_generic_error_t*>(e));
        return;
    }
    // The lease's and the registry's events, whatever their type, first.
    if (serve_lease(e) || copies_event(e)) return;
    for (const Row& r : kHandlers)
        if (r.type == type) return r.handler(e);
    // Events of extensions (XFixes for the clipboard) start at 64.
    if (type >= 64) to_clipboard(e);
}

namespace {

// The next event: those the clipboard kept while it waited were read before
// anything xcb holds (and a handler may wait in the clipboard).
xcb_generic_event_t* next(xcb_generic_event_t* (*from_xcb)(xcb_connection_t*)) {
    xcb_generic_event_t* e = take_kept();
    return e ? e : from_xcb(g_x.c);
}

}  // namespace

int handle_queued() {
    int n = 0;
    for (; xcb_generic_event_t* e = next(xcb_poll_for_queued_event); ++n) handle(e);
    return n;
}

int handle_available() {
    int n = 0;
    for (; xcb_generic_event_t* e = next(xcb_poll_for_event); ++n) handle(e);
    return n;
}

}  // namespace plat::x11
