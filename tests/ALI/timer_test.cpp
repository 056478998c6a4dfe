// The stopwatches: numbers brought into range, measuring from the last
// start, and whole seconds as the clock's second boundaries count them.
// Each test uses stopwatches of its own, so the tests also pass when run
// together in one process.
#include <gtest/gtest.h>

#include <algorithm>

#include "TIMER.h"
#include "fake_clock.h"

namespace {

constexpr int64_t kDay = INT64_C(1700000000000);  // ms

// Whether every element other than t[keep] still holds what `before` held.
bool others_unchanged(const time_t* t, const time_t* before, int keep) {
    for (int i = 0; i < 10; ++i)
        if (i != keep && t[i] != before[i]) return false;
    return true;
}

struct Clamp {
    int16_t number;
    int used;
};

TEST(Stopwatch, StartBringsNumberIntoRange) {
    const Clamp cases[] = {{10, 9}, {1000, 9}, {9, 9}, {-1, 0}, {-1000, 0}, {12, 9}, {INT16_MIN, 0}, {INT16_MAX, 9}};
    int64_t ms = kDay;
    for (const Clamp& c : cases) {
        SCOPED_TRACE(c.number);
        ms += 7000;
        fake_clock::set(ms);
        time_t before[10];
        std::copy(t1, t1 + 10, before);
        start_timer(c.number);
        EXPECT_EQ(t1[c.used], ms / 1000);
        EXPECT_TRUE(others_unchanged(t1, before, c.used));
    }
}

TEST(Stopwatch, StopBringsNumberIntoRange) {
    const Clamp cases[] = {{12, 9}, {10, 9}, {-1, 0}, {-1000, 0}};
    int64_t ms = kDay;
    for (const Clamp& c : cases) {
        SCOPED_TRACE(c.number);
        fake_clock::set(ms);
        start_timer(static_cast<int16_t>(c.used));
        fake_clock::set(ms + 4000);
        time_t before1[10], before2[10];
        std::copy(t1, t1 + 10, before1);
        std::copy(t2, t2 + 10, before2);
        EXPECT_EQ(stop_timer(c.number), 4.0);
        EXPECT_EQ(t2[c.used], (ms + 4000) / 1000);
        EXPECT_TRUE(others_unchanged(t2, before2, c.used));
        EXPECT_TRUE(others_unchanged(t1, before1, -1));
        ms += 60000;
    }
}

TEST(Stopwatch, NeverStartedMeasuresFromZero) {
    ASSERT_EQ(t1[5], 0);
    fake_clock::set(kDay + 250);
    EXPECT_EQ(stop_timer(5), 1700000000.0);
    EXPECT_EQ(t2[5], 1700000000);
}

TEST(Stopwatch, EveryStopMeasuresFromTheOneStart) {
    fake_clock::set(kDay);
    start_timer(2);
    fake_clock::set(kDay + 2000);
    EXPECT_EQ(stop_timer(2), 2.0);
    fake_clock::set(kDay + 7000);
    EXPECT_EQ(stop_timer(2), 7.0);
    EXPECT_EQ(t1[2], kDay / 1000);
    EXPECT_EQ(t2[2], (kDay + 7000) / 1000);
}

// Readings (ms) of the start and the stop, and the seconds measured.
struct Interval {
    int64_t start_ms, stop_ms;
    double seconds;
};

TEST(Stopwatch, CountsSecondBoundaries) {
    const Interval cases[] = {
        {kDay + 1, kDay + 998, 0.0},       // nearly a second, inside one
        {kDay + 999, kDay + 1003, 1.0},    // 4 ms across a boundary
        {kDay, kDay + 2500, 2.0},          // two and a half seconds: 2 ...
        {kDay + 600, kDay + 3100, 3.0},    // ... or 3
        {kDay + 10000, kDay + 8000, -2.0}, // clock set back
    };
    for (const Interval& c : cases) {
        SCOPED_TRACE(c.start_ms - kDay);
        fake_clock::set(c.start_ms);
        start_timer(3);
        fake_clock::set(c.stop_ms);
        EXPECT_EQ(stop_timer(3), c.seconds);
    }
}

TEST(Stopwatch, ReadsTheClockOncePerOperation) {
    fake_clock::set(kDay, 1000);
    start_timer(4);
    EXPECT_EQ(stop_timer(4), 1.0);
    EXPECT_EQ(fake_clock::reads, 2);
}

}  // namespace
