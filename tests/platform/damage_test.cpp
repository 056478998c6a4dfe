// Damage: what drawing changes reaches the driver's present as a box that
// holds every changed pixel, once, clipped to the framebuffer, and only
// for windows that show.
#include <functional>
#include <vector>

#include "desktop.h"
#include "driver.h"
#include "fixture.h"

namespace {

using fixture::Desktop;

struct Presented {
    HWND hwnd;
    plat::Rect r;
};
std::vector<Presented> g_presented;

// present is a plain function hook, so what it receives goes to a global that Damage clears.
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
        // driver_ is a member, so the pointer has to be withdrawn before the fixture is destroyed.
        plat::set_driver(nullptr);
        Desktop::TearDown();
    }
    // What present_damage hands over now.
    std::vector<Presented> present() {
        // Clearing first and returning a copy gives each caller just the boxes of its own
        // present_damage().
        g_presented.clear();
        plat::present_damage();
        return g_presented;
    }
    plat::Driver driver_{};
};

// x1 and y1 lie one past the last pixel: a line from (10, 20) to (30, 25) may need the box {10,
// 20, 31, 26}.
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
        // Takes away the damage of the window's first paint or of the case before.
        present();
        // Draw in black on a field of another colour, so that every drawn pixel changes.
        plat::Framebuffer* fb = plat::window_framebuffer(hwnd);
        // Writing the pixels directly goes past the drawing calls and adds no damage, or the box
        // below would cover the whole window.
        std::fill(fb->px.begin(), fb->px.end(), 0x123456u);
        plat::Framebuffer before = *fb;
        HDC dc = GetDC(hwnd);
        c.draw(dc);
        ReleaseDC(hwnd, dc);
        std::vector<Presented> p = present();
        // The two-line case yields one call too: its damage merges into one box within {5, 5, 101,
        // 96}.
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
        // Catches a drawing that changes nothing, for which the loop would check nothing.
        EXPECT_GT(changed, 0);
        // The first call took the damage, so asking again without new drawing gives nothing.
        EXPECT_TRUE(present().empty());
    }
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
    // The new picture comes with the WM_PAINT that pump() dispatches, whose background erase
    // covers the whole client area; hence the full-size box below.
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
