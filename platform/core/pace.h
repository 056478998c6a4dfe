// pace.h: drawing at a period cost.  With a pace set, every drawing
// operation that puts pixels on the screen (LineTo, TextOut, the
// background erase) takes at least that much wall time, as on a slow
// display adapter.  The time is owed as the operations run and paid in
// sleeps of about a millisecond inside the operation that brings the debt
// to a millisecond, so nothing else runs meanwhile: no message is
// dispatched and the program is not re-entered.
#pragma once

#include <cstdint>

namespace plat {

// The least time of a drawing operation, in microseconds; 0 (the default)
// draws at full speed.  A pace takes the hot operations off their quiet
// path, as the trace does.
void pace_set(uint32_t us);
uint32_t pace_us();

// A drawing operation has put pixels on the screen: it owes the pace.
void pace_charge();
// Pays what is owed now: before the program waits, and when it ends.
void pace_settle();

// The clock and the sleep that pacing uses (tests give their own).
struct PaceClock {
    int64_t (*now_ns)();                 // monotonic nanoseconds
    void (*sleep_until)(int64_t ns);     // returns at or after that time
};
void pace_set_clock(const PaceClock* clock);  // null: the system's

}  // namespace plat
