// driver.h: the boundary between the core and the outside world.
//
// The core calls out only through the Driver table; a driver calls in only
// through the vocabulary of input.h.  Members may be null where a driver has
// nothing to do.
#pragma once

#include <cstdint>

#include "raster.h"
#include "windows.h"

namespace plat {

struct Driver {
    const char* name;
    // The program waits with an empty queue: deliver input through input.h.
    // False when no input will ever come again.
    bool (*wait)();
    // Takes input that is already there, without waiting; must stay cheap.
    void (*poll)();
    // Milliseconds for MSG.time.
    uint32_t (*now_ms)();
    // A window's client area changed in this rectangle.
    void (*present)(HWND hwnd, const Rect& damage);
    void (*caption)(HWND hwnd, const char* text);
    // Shown, hidden, moved, sized, minimised or restored: the new state.
    void (*geometry)(HWND hwnd);
    void (*destroyed)(HWND hwnd);
    // The clipboard of the program changed (to publish it outside).
    void (*clipboard_changed)();
    // GetMessage was about to hand out the same WM_PAINT of hwnd again with
    // nothing validated since (its BeginPaint keeps failing): the program is
    // as good as idle, so the core waits through wait() instead.  Told once
    // per such wait, so that the driver can say why.
    void (*paint_stalled)(HWND hwnd);
};

void set_driver(const Driver* driver);

// Read on every poll of the queue, so inline.
extern const Driver* g_driver;
inline const Driver& driver() { return *g_driver; }

// Called when the driver reports that no input will ever come; ends the run.
using IdleEnd = void (*)();
extern IdleEnd g_idle_end;

}  // namespace plat
