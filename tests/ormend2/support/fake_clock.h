// fake_clock.h: the calendar clock of the test process, set by the tests.
//
// fake_clock.cpp defines time() itself.  A definition in the executable
// takes the place of the C library's for the whole process, so TIMER.cpp
// stays the plain original that calls time(NULL), and no test ever sleeps.
#pragma once

#include <cstdint>

namespace fake_clock {

// The fixed moment the clock starts at, so that every run reads the same times.
constexpr int64_t kStart = INT64_C(1700000000000);

// Milliseconds since the epoch; time() answers the whole seconds of it.
extern int64_t now_ms;
// Added to now_ms after every reading, so that consecutive readings a
// program takes are this far apart.
extern int64_t step_ms;
// Readings taken so far.
extern int reads;

inline void set(int64_t ms, int64_t step = 0) {
    now_ms = ms;
    step_ms = step;
    reads = 0;
}

}  // namespace fake_clock
