// follow.cpp: --follow-clipboard on a display (see the header).  The held
// change is the latest owner only: a storm of owners is one change.
#include "follow.h"

#include <cstdio>
#include <string>

#include "connection.h"
#include "driver_calls.h"
#include "text_helpers.h"

namespace plat::x11 {

namespace {

constexpr size_t kNameBytes = 64;  // of the owner's WM_NAME that the trace shows

// The owner as the trace names it: its window, and its WM_NAME when it has one.
std::string owner_named(xcb_window_t owner) {
    if (owner == XCB_WINDOW_NONE) return "none";
    char id[32];
    snprintf(id, sizeof id, "window 0x%08X", owner);
    Property p = get_property(owner, XCB_ATOM_WM_NAME, false, kNameBytes);
    after_reply();
    int n = p && p->format == 8 ? xcb_get_property_value_length(p.get()) : 0;
    if (n <= 0) return id;
    std::string_view name(static_cast<const char*>(xcb_get_property_value(p.get())), static_cast<size_t>(n));
    return std::string(id) + " \"" + shown(name, kNameBytes) + "\"";
}

void show() {
    Follow& f = g_x.follow;
    f.held = false;
    f.shown_at = now_ms();
    f.shown_once = true;
    std::string cause = "the clipboard changed: new owner ";
    input::uncover_all(cause + (trace::g_on ? owner_named(f.owner) : std::string()));
}

}  // namespace

void follow_init(bool asked) {
    g_x.follow = Follow{};
    if (!asked) return;
    if (!g_x.clipboard.xfixes_event) {
        if (g_x.warn)
            g_x.warn("display '" + g_x.display +
                     "': the clipboard cannot be followed here: the server has no XFixes; "
                     "the run goes on without --follow-clipboard");
        return;
    }
    g_x.follow.on = true;
}

void follow_owner(xcb_window_t owner) {
    Follow& f = g_x.follow;
    if (!f.on) return;
    f.held = true;
    f.owner = owner;
    follow_due();
}

uint64_t follow_deadline() {
    const Follow& f = g_x.follow;
    if (!f.held || clip::holder_window()) return UINT64_MAX;
    return f.shown_once ? uint64_t{f.shown_at} + kFollowGapMs : 0;
}

void follow_due() {
    if (g_x.follow.held && follow_deadline() <= now_ms()) show();
}

}  // namespace plat::x11
