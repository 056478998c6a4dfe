// Damage: what drawing changes reaches the driver's present as a box that
// holds every changed pixel, once, clipped to the framebuffer, and only
// for windows that show.
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "desktop.h"
#include "driver.h"
#include "fixture.h"
#include "ops.h"
#include "trace.h"

namespace {

using fixture::Desktop;

struct Presented {
    HWND hwnd;
    plat::Rect r;
};
std::vector<Presented> g_presented;

void record(HWND hwnd, const plat::Rect& r) { g_presented.push_back({hwnd, r}); }
bool no_wait() { return false; }

class Damage : public Desktop {
protected:
    void SetUp() override {
        Desktop::SetUp();
        driver_.name = "recording";
        driver_.wait = no_wait;
        driver_.present = record;
        plat::set_driver(&driver_);
        g_presented.clear();
    }
    void TearDown() override {
        plat::set_driver(nullptr);
        Desktop::TearDown();
    }
    // What present_damage hands over now.
    std::vector<Presented> present() {
        g_presented.clear();
        plat::present_damage();
        return g_presented;
    }
    plat::Driver driver_{};
};

bool inside(int x, int y, const plat::Rect& r) { return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1; }

struct DrawCase {
    const char* name;
    std::function<void(HDC)> draw;
    plat::Rect most;  // the box may be no larger than this
};

TEST_F(Damage, EveryChangedPixelIsPresentedOnceInABoxNoLargerThanTheDrawing) {
    const std::vector<DrawCase> cases = {
        {"a short line", [](HDC dc) { MoveTo(dc, 10, 20), LineTo(dc, 30, 25); }, {10, 20, 31, 26}},
        {"a line from far outside", [](HDC dc) { MoveTo(dc, -30000, 100), LineTo(dc, 50, 100); }, {0, 100, 51, 101}},
        {"two lines", [](HDC dc) { MoveTo(dc, 5, 5), LineTo(dc, 8, 5), MoveTo(dc, 100, 90), LineTo(dc, 100, 95); },
         {5, 5, 101, 96}},
        {"text", [](HDC dc) { TextOut(dc, 40, 50, "Ab", 2); }, {40, 50, 200, 66}},
    };
    HWND hwnd = shown_window();
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        present();
        // Draw in black on a field of another colour, so that every drawn pixel changes.
        plat::Framebuffer* fb = plat::window_framebuffer(hwnd);
        std::fill(fb->px.begin(), fb->px.end(), 0x123456u);
        plat::Framebuffer before = *fb;
        HDC dc = GetDC(hwnd);
        c.draw(dc);
        ReleaseDC(hwnd, dc);
        std::vector<Presented> p = present();
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0].hwnd, hwnd);
        const plat::Rect& r = p[0].r;
        EXPECT_TRUE(r.x0 >= c.most.x0 && r.y0 >= c.most.y0 && r.x1 <= c.most.x1 && r.y1 <= c.most.y1)
            << r.x0 << "," << r.y0 << " " << r.x1 << "," << r.y1;
        int changed = 0;
        for (int y = 0; y < fb->height; ++y)
            for (int x = 0; x < fb->width; ++x)
                if (fb->at(x, y) != before.at(x, y)) {
                    ++changed;
                    EXPECT_TRUE(inside(x, y, r)) << x << "," << y;
                }
        EXPECT_GT(changed, 0);
        EXPECT_TRUE(present().empty());
    }
}

// One context across the damage's presents and discards: its lines of a
// step and its longer lines, drawn with no widening inside what was damaged
// before, must widen the damage that follows, not lean on the old.
TEST_F(Damage, AContextsLinesAfterTheDamageIsForgottenAreInTheNextBox) {
    HWND hwnd = shown_window();
    plat::trace::set_output(nullptr, nullptr);  // the quiet path, where steps are drawn inline
    ASSERT_FALSE(plat::g_watched);
    HDC dc = GetDC(hwnd);
    plat::Framebuffer* fb = plat::window_framebuffer(hwnd);
    present();
    // A long line damages a wide box; the step after it, from inside it, leaves it the context's to draw into.
    MoveTo(dc, 10, 10), LineTo(dc, 200, 150);
    MoveTo(dc, 50, 50), LineTo(dc, 51, 51);
    const std::vector<std::pair<const char*, std::function<void()>>> forgets = {
        {"presented", [&] { present(); }},
        {"discarded", [&] { plat::discard_damage(hwnd); }},
    };
    int round = 0;
    for (const auto& [name, forget] : forgets) {
        SCOPED_TRACE(name);
        forget();
        std::fill(fb->px.begin(), fb->px.end(), 0x123456u);
        const plat::Framebuffer before = *fb;
        const int y = 60 + 10 * round++;
        for (int x = 60; x < 80; ++x) MoveTo(dc, static_cast<int16_t>(x), static_cast<int16_t>(y)), LineTo(dc, x + 1, y + 1);
        MoveTo(dc, 100, static_cast<int16_t>(y)), LineTo(dc, 130, static_cast<int16_t>(y + 5));
        std::vector<Presented> p = present();
        ASSERT_EQ(p.size(), 1u);
        int changed = 0;
        for (int py = 0; py < fb->height; ++py)
            for (int px = 0; px < fb->width; ++px)
                if (fb->at(px, py) != before.at(px, py)) {
                    ++changed;
                    EXPECT_TRUE(inside(px, py, p[0].r)) << px << "," << py;
                }
        EXPECT_EQ(changed, 20 + 30);
    }
    ReleaseDC(hwnd, dc);
}

TEST_F(Damage, AMinimisedWindowPresentsNothingAndARestoreRepaintsIt) {
    HWND hwnd = shown_window();
    present();
    ShowWindow(hwnd, SW_MINIMIZE);
    HDC dc = GetDC(hwnd);
    LineTo(dc, 100, 100);
    ReleaseDC(hwnd, dc);
    EXPECT_TRUE(present().empty());
    ShowWindow(hwnd, SW_RESTORE);
    pump();
    std::vector<Presented> p = present();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].r.x0, 0);
    EXPECT_EQ(p[0].r.y0, 0);
    plat::Framebuffer* fb = plat::window_framebuffer(hwnd);
    EXPECT_EQ(p[0].r.x1, fb->width);
    EXPECT_EQ(p[0].r.y1, fb->height);
}

}  // namespace
