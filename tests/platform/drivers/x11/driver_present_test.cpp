// Presentation: the server shows exactly the framebuffer, through MIT-SHM
// and through PutImage in strips, for a whole window and for damage at an
// offset.
#include <vector>

#include "connection.h"
#include "desktop.h"
#include "driver_fixture.h"

namespace {

using xtest::DriverTest;

// A picture where every pixel differs from its neighbours.
void paint_pattern(plat::Framebuffer* fb, uint32_t seed) {
    for (int y = 0; y < fb->height; ++y)
        for (int x = 0; x < fb->width; ++x)
            fb->px[static_cast<size_t>(y) * fb->width + x] = ((x * 2654435761u) ^ (y * 40503u) ^ seed) & 0xFFFFFF;
}

class Present : public DriverTest, public ::testing::WithParamInterface<bool> {};

TEST_P(Present, TheServerShowsTheFramebufferWholeAndAfterDamageAtAnOffset) {
    bool shm = GetParam();
    if (shm && !plat::x11::g_x.shm) GTEST_SKIP() << "the server offers no MIT-SHM";
    plat::x11::g_x.shm = shm;
    // Wide and tall enough for several PutImage strips.
    const int w = 1000, h = 700;
    HWND hwnd = window(w, h);
    xcb_window_t xw = x_window();
    ASSERT_NE(xw, 0u);
    plat::Framebuffer* fb = plat::window_framebuffer(hwnd);
    ASSERT_EQ(fb->width, w);
    ASSERT_EQ(fb->height, h);

    paint_pattern(fb, 0);
    fb->damaged(0, 0, w, h);
    plat::present_damage();
    sync();
    EXPECT_TRUE(server_pixels(xw, w, h) == fb->px) << "whole window";

    // A change inside a rectangle at an odd offset, damaged as drawing would.
    plat::Framebuffer before = *fb;
    paint_pattern(fb, 0x5A5A5A);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x < 123 || x >= 457 || y < 301 || y >= 377) fb->px[static_cast<size_t>(y) * w + x] = before.at(x, y);
    fb->damaged(123, 301, 457, 377);
    plat::present_damage();
    sync();
    EXPECT_TRUE(server_pixels(xw, w, h) == fb->px) << "after damage at an offset";
}

INSTANTIATE_TEST_SUITE_P(Paths, Present, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Shm" : "PutImage"; });

}  // namespace
