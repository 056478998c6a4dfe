// join.cpp: a copy's start: into the registry of copies (copies.cpp), and,
// when its owner is a first copy still starting, the wait for that start.
//
// Until the owner's window has its classes the first copy is still
// starting, and a copy joining it waits (kOwnerStartMs at most), as a
// later copy of a program starts once the first is under way: the class
// that the first registers serves copies started at the same moment.
#include "join.h"

#include "connection.h"
#include "copies.h"
#include "wait.h"

namespace plat::x11 {

namespace {

// How long a joining copy waits for a first copy to register its classes.
constexpr uint32_t kOwnerStartMs = 10000;

// A member whose owner is still starting waits until the owner's classes
// appear or its window goes (then it settles again, and may be the first).
void await_owner_start() {
    Copies& copies = g_x.copies;
    uint64_t until = now_ms() + kOwnerStartMs;
    while (copies.role == Role::Member && !copies.owner_started && now_ms() < until) {
        bool published = false, gone = false;
        wait_for(
            [&](const xcb_generic_event_t* ev) {
                uint8_t type = ev->response_type & 0x7F;
                if (type == XCB_PROPERTY_NOTIFY) {
                    auto e = reinterpret_cast<const xcb_property_notify_event_t*>(ev);
                    published = e->window == copies.owner && e->atom == copies.atoms[kClasses];
                } else if (type == XCB_DESTROY_NOTIFY) {
                    gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(ev)->window == copies.owner;
                }
                return published || gone ? Take::Done : Take::No;
            },
            [&] { return until; });
        if (published) {
            copies.owner_started = true;
            copies_reread_classes();
        }
        if (gone) {
            copies.owner = 0;
            copies_settle();
        }
    }
}

}  // namespace

HINSTANCE copies_join(HINSTANCE* own) {
    if (!copies_enter(own)) return 0;
    await_owner_start();
    return copies_entered();
}

}  // namespace plat::x11
