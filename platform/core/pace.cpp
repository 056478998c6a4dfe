// pace.cpp: the debt of paced drawing.  The operations since the debt
// began must not end before it began plus what they owe; the debt is
// settled by sleeping until then once it reaches about a millisecond, so a
// pace of 30 us costs a clock reading and a sleep per 34 operations, not a
// system call per line.  A debt that begins less than a millisecond after
// the last one was paid begins where that one ended, so that the sleeps'
// overshoot does not add up over a long drawing.
#include "pace.h"

#include <cerrno>
#include <ctime>

#include "ops.h"

namespace plat {

namespace {

constexpr int64_t kSettleNs = 1000000;

int64_t system_now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

#ifdef __EMSCRIPTEN__
// emscripten's clock_nanosleep takes an absolute time for a relative one:
// the time left is slept instead, until none is.
void system_sleep_until(int64_t ns) {
    for (int64_t left = ns - system_now(); left > 0; left = ns - system_now()) {
        const timespec ts{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
        nanosleep(&ts, nullptr);
    }
}
#else
void system_sleep_until(int64_t ns) {
    const timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}
#endif

const PaceClock kSystemClock{system_now, system_sleep_until};

const PaceClock* g_clock = &kSystemClock;
uint32_t g_pace_us = 0;
int64_t g_owed_ns = 0;   // owed by the operations since g_since_ns
int64_t g_since_ns = 0;
bool g_paid = false;     // a debt was paid, up to g_paid_ns
int64_t g_paid_ns = 0;

}  // namespace

void pace_set(uint32_t us) {
    pace_settle();
    g_paid = false;
    g_pace_us = us;
    watch_update();
}

uint32_t pace_us() { return g_pace_us; }

void pace_charge() {
    if (!g_pace_us) return;
    if (!g_owed_ns) {
        const int64_t now = g_clock->now_ns();
        g_since_ns = g_paid && now - g_paid_ns < kSettleNs ? g_paid_ns : now;
    }
    g_owed_ns += int64_t{g_pace_us} * 1000;
    if (g_owed_ns >= kSettleNs) pace_settle();
}

void pace_settle() {
    if (!g_owed_ns) return;
    g_paid_ns = g_since_ns + g_owed_ns;
    g_paid = true;
    g_clock->sleep_until(g_paid_ns);
    g_owed_ns = 0;
}

void pace_set_clock(const PaceClock* clock) { g_clock = clock ? clock : &kSystemClock; }

}  // namespace plat
