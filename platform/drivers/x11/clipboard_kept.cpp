// clipboard_kept.cpp: the bounded store of events kept during a clipboard
// wait; see the header for what merges.
#include "clipboard_kept.h"

#include <algorithm>
#include <cstdlib>

namespace plat::x11 {

namespace {

constexpr uint64_t kNone = UINT64_MAX;

uint8_t type_of(const xcb_generic_event_t* e) { return e->response_type & 0x7F; }

// The key of an event merged by window, kNone for any other.
uint64_t merge_key(const KeptEvents& k, const xcb_generic_event_t* e) {
    uint64_t window;
    switch (type_of(e)) {
    case XCB_EXPOSE: window = reinterpret_cast<const xcb_expose_event_t*>(e)->window; break;
    case XCB_CONFIGURE_NOTIFY: window = reinterpret_cast<const xcb_configure_notify_event_t*>(e)->window; break;
    case XCB_CLIENT_MESSAGE: {
        auto m = reinterpret_cast<const xcb_client_message_event_t*>(e);
        if (!k.close_type || m->type != k.close_type || m->format != 32 || m->data.data32[0] != k.close_protocol)
            return kNone;
        window = m->window;
        break;
    }
    default: return kNone;
    }
    return uint64_t{type_of(e)} << 32 | window;
}

// An exposure that covers both, marked as sent: it is no longer the
// server's record of one exposure (of our own map, say), and is repainted.
void merge_expose(xcb_expose_event_t* into, const xcb_expose_event_t* e) {
    into->response_type |= 0x80;
    int x0 = std::min(into->x, e->x), y0 = std::min(into->y, e->y);
    int x1 = std::max(into->x + into->width, e->x + e->width), y1 = std::max(into->y + into->height, e->y + e->height);
    into->x = static_cast<uint16_t>(x0);
    into->y = static_cast<uint16_t>(y0);
    into->width = static_cast<uint16_t>(std::min(x1 - x0, 0xFFFF));
    into->height = static_cast<uint16_t>(std::min(y1 - y0, 0xFFFF));
    into->count = e->count;
}

bool same_motion_window(const xcb_generic_event_t* a, const xcb_generic_event_t* b) {
    return type_of(a) == XCB_MOTION_NOTIFY && type_of(b) == XCB_MOTION_NOTIFY &&
           reinterpret_cast<const xcb_motion_notify_event_t*>(a)->event ==
               reinterpret_cast<const xcb_motion_notify_event_t*>(b)->event;
}

}  // namespace

Kept kept_add(KeptEvents& k, xcb_generic_event_t* e) {
    // Consecutive moves: the latest says where the pointer is.
    if (!k.queue.empty() && same_motion_window(k.queue.back(), e)) {
        *reinterpret_cast<xcb_motion_notify_event_t*>(k.queue.back()) = *reinterpret_cast<xcb_motion_notify_event_t*>(e);
        return Kept::Merged;
    }
    uint64_t key = merge_key(k, e);
    if (key != kNone) {
        auto at = k.mergeable.find(key);
        if (at != k.mergeable.end()) {
            xcb_generic_event_t* into = k.queue[at->second - k.taken];
            if (type_of(e) == XCB_EXPOSE)
                merge_expose(reinterpret_cast<xcb_expose_event_t*>(into), reinterpret_cast<xcb_expose_event_t*>(e));
            else if (type_of(e) == XCB_CONFIGURE_NOTIFY)
                *reinterpret_cast<xcb_configure_notify_event_t*>(into) = *reinterpret_cast<xcb_configure_notify_event_t*>(e);
            return Kept::Merged;
        }
        // One per window: never dropped, so a close request is never lost.
        k.mergeable[key] = k.taken + k.queue.size();
    } else if (k.queue.size() >= kKeptLimit) {
        return Kept::Dropped;
    }
    k.queue.push_back(e);
    return Kept::Kept;
}

xcb_generic_event_t* kept_take(KeptEvents& k) {
    if (k.queue.empty()) return nullptr;
    xcb_generic_event_t* e = k.queue.front();
    k.queue.pop_front();
    uint64_t key = merge_key(k, e);
    if (key != kNone) {
        auto at = k.mergeable.find(key);
        if (at != k.mergeable.end() && at->second == k.taken) k.mergeable.erase(at);
    }
    ++k.taken;
    return e;
}

void kept_clear(KeptEvents& k) {
    for (xcb_generic_event_t* e : k.queue) free(e);
    k.queue.clear();
    k.mergeable.clear();
}

}  // namespace plat::x11
