// driver.cpp: the current driver, and the null driver: a desktop without
// one behaves as a headless desktop with no input at all.
#include "driver.h"

namespace plat {

namespace null {
// False means that no input will ever come, which is the report that g_idle_end answers.
bool wait() { return false; }
void poll() {}
uint32_t now_ms() { return 0; }
void paint_stalled(HWND) {}
void present(HWND, const Rect&) {}
void caption(HWND, const char*) {}
void geometry(HWND) {}
void destroyed(HWND) {}
// A count of 0 would be a real step, so -1 hands the counting to the core.
int cascade_step(HWND) { return -1; }
void clipboard_changed() {}
void clipboard_sync() {}
void clipboard_render(UINT) {}
void clipboard_closed() {}
// True because no other program can hold this clipboard; false would tell the core that one does.
bool clipboard_lock() { return true; }
void clipboard_unlock() {}
bool clipboard_shared() { return false; }
// Leaves *own as the caller set it; the 0 returned makes this the first copy.
HINSTANCE copies_join(HINSTANCE*) { return 0; }
void class_registered(const ClassRecord&) {}
bool class_find(const char*, ClassRecord*) { return false; }
void class_missing(const char*) {}
}  // namespace null

// Designators must follow the member order of Driver. A member left out would still get its
// neutral function from Call.
constexpr Driver kNullDriver = {
    .name = "none",
    .wait = null::wait,
    .poll = null::poll,
    .now_ms = null::now_ms,
    .paint_stalled = null::paint_stalled,
    .present = null::present,
    .caption = null::caption,
    .geometry = null::geometry,
    .destroyed = null::destroyed,
    .cascade_step = null::cascade_step,
    .clipboard_changed = null::clipboard_changed,
    .clipboard_sync = null::clipboard_sync,
    .clipboard_render = null::clipboard_render,
    .clipboard_closed = null::clipboard_closed,
    .clipboard_lock = null::clipboard_lock,
    .clipboard_unlock = null::clipboard_unlock,
    .clipboard_shared = null::clipboard_shared,
    .copies_join = null::copies_join,
    .class_registered = null::class_registered,
    .class_find = null::class_find,
    .class_missing = null::class_missing,
};

// Never null, so driver() dereferences it without a test.
const Driver* g_driver = &kNullDriver;

}  // namespace plat

// Defined at global scope because plat does not enclose plat_detail.
std::atomic<bool> plat_detail::g_poll_due{false};

namespace plat {

IdleEnd g_idle_end = nullptr;
PageSoFar g_page_so_far = nullptr;

// Keeps the pointer, not a copy, so the table must outlive its use.
void set_driver(const Driver* d) { g_driver = d ? d : &kNullDriver; }

}  // namespace plat
