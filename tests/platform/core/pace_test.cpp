// Pacing, on a clock the test controls: what the drawing operations owe,
// how it is paid (sleeps of about a millisecond, not one per operation),
// which operations owe it, and that a pace leaves the calls' results alone.
#include <cstdint>
#include <vector>

#include "fixture.h"
#include "ops.h"
#include "pace.h"
#include "trace.h"

namespace {

using fixture::Desktop;

// Time moves only when the test moves it or when pacing sleeps.
int64_t g_now = 0;
int g_readings = 0;
std::vector<int64_t> g_sleeps;  // how long each sleep lasted

int64_t fake_now() {
    ++g_readings;
    return g_now;
}

void fake_sleep_until(int64_t t) {
    g_sleeps.push_back(t > g_now ? t - g_now : 0);
    if (t > g_now) g_now = t;
}

const plat::PaceClock kFakeClock{fake_now, fake_sleep_until};

class Pace : public Desktop {
protected:
    void SetUp() override {
        Desktop::SetUp();
        hwnd = shown_window();
        plat::trace::set_output(nullptr, nullptr);
        g_now = 1000000000;
        g_readings = 0;
        g_sleeps.clear();
        plat::pace_set_clock(&kFakeClock);
    }
    void TearDown() override {
        plat::pace_set(0);
        plat::pace_set_clock(nullptr);
        Desktop::TearDown();
    }
    HWND hwnd = 0;
};

TEST_F(Pace, OwedTimeIsPaidInSleepsOfAboutAMillisecond) {
    plat::pace_set(30);
    const int64_t start = g_now;
    for (int i = 0; i < 1000; ++i) plat::pace_charge();
    plat::pace_settle();
    // 1000 operations of 30 us: 30 ms in all, paid 34 operations (1.02 ms) at a time.
    EXPECT_EQ(g_now - start, 30000000);
    ASSERT_EQ(g_sleeps.size(), 30u);
    for (size_t i = 0; i + 1 < g_sleeps.size(); ++i) EXPECT_EQ(g_sleeps[i], 1020000) << i;
    EXPECT_EQ(g_sleeps.back(), 14 * 30000);
    EXPECT_LE(g_readings, 31);
}

TEST_F(Pace, TimeAlreadySpentCountsButAnIdleGapIsNotCredited) {
    plat::pace_set(100);
    // Slow operations: 2 ms of their own each, more than they owe; nothing to sleep.
    for (int i = 0; i < 10; ++i) {
        plat::pace_charge();
        g_now += 2000000;
    }
    plat::pace_settle();
    for (int64_t s : g_sleeps) EXPECT_EQ(s, 0);
    // After a pause of 5 ms the next operations owe their own time again.
    g_now += 5000000;
    const int64_t start = g_now;
    for (int i = 0; i < 10; ++i) plat::pace_charge();
    EXPECT_EQ(g_now - start, 1000000);
}

TEST_F(Pace, AnOperationOfMoreThanAMillisecondPaysAtOnce) {
    plat::pace_set(1000000);
    plat::pace_charge();
    EXPECT_EQ(g_sleeps, std::vector<int64_t>{1000000000});
}

TEST_F(Pace, DrawingOperationsOweItAndNothingElseDoes) {
    HDC hdc = GetDC(hwnd);
    plat::pace_set(200);
    EXPECT_TRUE(plat::g_watched);  // off the quiet path, as with the trace
    const int64_t start = g_now;
    MSG msg;
    MoveTo(hdc, 10, 10);
    EXPECT_TRUE(LineTo(hdc, 20, 10));
    EXPECT_TRUE(LineTo(hdc, 20, 20));
    EXPECT_EQ(pixels(hwnd).at(15, 10), plat::kBlack);  // drawn as without a pace
    EXPECT_TRUE(TextOut(hdc, 0, 0, "paced", 5));
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    plat::fail_next(plat::Op::LineTo, 1);
    EXPECT_FALSE(LineTo(hdc, 30, 30));  // a failed call draws nothing and owes nothing
    ReleaseDC(hwnd, hdc);
    // The erase of a repaint owes it too.
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateWindow(hwnd);
    plat::pace_settle();
    EXPECT_EQ(g_now - start, 4 * 200000);
    plat::pace_set(0);
    EXPECT_FALSE(plat::g_watched);
}

TEST_F(Pace, TheProgramIsNotReenteredWhileItPays) {
    // Input that arrives is queued, not dispatched: the window procedure sees
    // nothing during the drawing calls, and the message is there afterwards.
    int seen = 0;
    on_message = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_USER) ++seen;
        return DefWindowProc(h, m, w, l);
    };
    HDC hdc = GetDC(hwnd);
    plat::pace_set(500);
    PostMessage(hwnd, WM_USER, 0, 0);
    MoveTo(hdc, 0, 0);
    for (int16_t i = 1; i <= 10; ++i) LineTo(hdc, i, i);
    EXPECT_EQ(seen, 0);
    EXPECT_GE(g_sleeps.size(), 4u);
    ReleaseDC(hwnd, hdc);
    pump();
    EXPECT_EQ(seen, 1);
}

TEST_F(Pace, ZeroNeverReadsTheClock) {
    HDC hdc = GetDC(hwnd);
    MoveTo(hdc, 0, 0);
    for (int16_t i = 1; i <= 100; ++i) LineTo(hdc, i, 0);
    TextOut(hdc, 0, 20, "full speed", 10);
    ReleaseDC(hwnd, hdc);
    EXPECT_EQ(g_readings, 0);
    EXPECT_TRUE(g_sleeps.empty());
    EXPECT_FALSE(plat::g_watched);
}

}  // namespace
