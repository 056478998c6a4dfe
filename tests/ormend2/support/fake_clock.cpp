// fake_clock.cpp: time() for the test executables, read from fake_clock.
#include "fake_clock.h"

#include <ctime>

namespace fake_clock {

int64_t now_ms = kStart;
int64_t step_ms = 0;
int reads = 0;

}  // namespace fake_clock

// Seconds are taken by flooring, as a real clock counts second boundaries.
extern "C" time_t time(time_t* t) noexcept {
    int64_t ms = fake_clock::now_ms;
    int64_t s = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    fake_clock::now_ms += fake_clock::step_ms;
    ++fake_clock::reads;
    if (t) *t = static_cast<time_t>(s);
    return static_cast<time_t>(s);
}
