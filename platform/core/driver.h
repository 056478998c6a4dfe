// driver.h: the boundary between the core and the outside world.
//
// The core calls out only through the Driver table; a driver calls in only
// through what driver_calls.h gathers.  Every member is a function: where a
// driver has nothing to do, the neutral one of the null driver.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "raster.h"
#include "windows.h"

namespace plat {

// A window class as another process of the same executable can take it:
// no handle of this process in it, the window procedure as its ordinal
// among the module's exports, which each copy resolves in its own table.
struct ClassRecord {
    std::string name;
    UINT style = 0;
    uint16_t ordinal = 0;
    int16_t cls_extra = 0, wnd_extra = 0;
    UINT icon = 0, cursor = 0;  // the standard resource (0x7F00..), 0 for none
    int16_t brush = -1;         // the stock object, -1 for none
};

// Whether the core can take r: its ordinal names one of the module's
// exported window procedures.
bool class_record_usable(const ClassRecord& r);

namespace null {
// The neutral thing for each member of the table: no input ever, time
// standing at 0, nothing shown, a clipboard and a class registry that
// nobody else shares.
bool wait();
void poll();
uint32_t now_ms();
void paint_stalled(HWND hwnd);
void present(HWND hwnd, const Rect& damage);
void caption(HWND hwnd, const char* text);
void geometry(HWND hwnd);
void destroyed(HWND hwnd);
int cascade_step(HWND hwnd);
void clipboard_changed();
void clipboard_sync();
void clipboard_render(UINT fmt);
void clipboard_closed();
bool clipboard_lock();
void clipboard_unlock();
bool clipboard_shared();
HINSTANCE copies_join(HINSTANCE* own);
void class_registered(const ClassRecord& c);
bool class_find(const char* name, ClassRecord* out);
void class_missing(const char* name);
}  // namespace null

// A member of the table: always a function to call.  One that a table
// leaves out is the neutral one; null does not compile, and neither does a
// test of the member, so the core calls every member as it is.
template <auto Neutral>
class Call {
public:
    using Fn = decltype(Neutral);
    constexpr Call() = default;
    constexpr Call(Fn f) : fn_(f) {}
    Call(std::nullptr_t) = delete;
    template <class... A>
    decltype(auto) operator()(A&&... a) const {
        return fn_(static_cast<A&&>(a)...);
    }
    // Whether the driver has nothing here: only for the caller that would
    // otherwise do work just to hand it over (the damage before present).
    constexpr bool neutral() const { return fn_ == Neutral; }
    constexpr Fn get() const { return fn_; }

private:
    Fn fn_ = Neutral;
};

struct Driver {
    const char* name;

    // Time and waiting.
    // The program waits with an empty queue: deliver input through input.h.
    // False when no input will ever come again.
    Call<null::wait> wait;
    // Takes input that is already there, without waiting; must stay cheap.
    Call<null::poll> poll;
    // Milliseconds for MSG.time.
    Call<null::now_ms> now_ms;
    // GetMessage was about to hand out the same WM_PAINT of hwnd again with
    // nothing validated since (its BeginPaint keeps failing): the program is
    // as good as idle, so the core waits through wait() instead.  Told once
    // per such wait, so that the driver can say why.
    Call<null::paint_stalled> paint_stalled;

    // Windows and presentation.
    // A window's client area changed in this rectangle.
    Call<null::present> present;
    Call<null::caption> caption;
    // Shown, hidden, moved, sized, minimised or restored: the new state.
    Call<null::geometry> geometry;
    Call<null::destroyed> destroyed;
    // A window being placed by CW_USEDEFAULT: its step down the cascade, counted
    // over the windows that the program's copies on the desktop show; -1
    // leaves the count to the core (this run's windows).
    Call<null::cascade_step> cascade_step;

    // Clipboard.
    // The clipboard of the program changed (to publish it outside).
    Call<null::clipboard_changed> clipboard_changed;
    // The program is about to look at the clipboard (it opens it, or asks
    // for a format without holding it): the driver brings another owner's
    // formats up to date with foreign_empty and foreign_offer.
    Call<null::clipboard_sync> clipboard_sync;
    // The program asks for the data of an offered format: the driver gives
    // it with foreign_render, or leaves the format without data.
    Call<null::clipboard_render> clipboard_render;
    // The program closed the clipboard (clipboard_changed told of changes).
    Call<null::clipboard_closed> clipboard_closed;
    // A window of the program opens the clipboard (false: a window of another
    // program on the desktop holds it open), and lets go of it again.
    Call<null::clipboard_lock> clipboard_lock;
    Call<null::clipboard_unlock> clipboard_unlock;
    // Whether programs other than this one can read the clipboard.
    Call<null::clipboard_shared> clipboard_shared;

    // Copies.
    // Copies of the program on a desktop that processes share.  Joining
    // the module's copies gives this copy's instance in *own (0 keeps the
    // desktop's) and returns that of a copy already running, 0 for the
    // first.  A class this copy registered is told to the others; one that
    // another copy registered is found by name, in any ASCII case.
    Call<null::copies_join> copies_join;
    Call<null::class_registered> class_registered;
    Call<null::class_find> class_find;
    // CreateWindow finds no class of that name, here or in the registry,
    // and fails (WinMain is called once, so the copy cannot start again as
    // a first copy): where a registry was to hold it, the driver says in
    // one line which registry and how to clear it.
    Call<null::class_missing> class_missing;
};

// The driver of a desktop with no outside world: every member neutral.
extern const Driver kNullDriver;

// What every driver is opened with.
struct DriverConfig {
    std::string display;      // the display to open, "" for the default ($DISPLAY)
    std::string module_name;  // the module definition's NAME
    // Receives each message for the user, one line without its newline.
    std::function<void(const std::string&)> warn;
    // Another program's clipboard change invalidates the program's windows,
    // as an uncover does (--follow-clipboard).
    bool follow_clipboard = false;
};

// Null sets the null driver.
void set_driver(const Driver* driver);

// Read on every poll of the queue, so inline.
extern const Driver* g_driver;
inline const Driver& driver() { return *g_driver; }

// Raised by a driver, from any of its threads, when its poll has work to
// do (input arrived, a presentation is due); cleared by the poll.  An
// empty PeekMessage reads only this, so that a driver with a poll costs
// one load there.
// Declared in quick_paths.h, for the inline PeekMessage.
using plat_detail::g_poll_due;

// Called when the driver reports that no input will ever come; ends the run.
using IdleEnd = void (*)();
extern IdleEnd g_idle_end;

// The trace page of the run so far, whole, into *html, for a driver whose
// user asks for it while the run goes on; called from the program's thread
// between two events (a poll, a wait).  Set while a trace page is written,
// null otherwise.  False with a reason.
using PageSoFar = bool (*)(std::string* html, std::string* err);
extern PageSoFar g_page_so_far;

}  // namespace plat
