// Rectangle fills and framebuffer resizing.
#include <gtest/gtest.h>

#include <vector>

#include "raster.h"

using plat::Framebuffer;
using plat::Rect;

namespace {

// Checks raster_fill pixel by pixel against a plain membership test, and Framebuffer::resize
// against values worked out from each position. Every fill starts on fresh kPaper, so a pixel that
// is not kInk shows it was left alone. Rectangles are half-open: x1 and y1 lie outside.
constexpr uint32_t kPaper = 0x123456;
constexpr uint32_t kInk = 0xABCDEF;

// True when (x, y) lies in one of the rectangles.
bool in_any(int x, int y, const std::vector<Rect>& rs) {
    for (const Rect& r : rs)
        if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) return true;
    return false;
}

TEST(Fill, ClippedToEveryRectangle) {
    // In the third case the clip pieces overlap: (7, 3) lies in two of them and must be inked,
    // while (10, 3) is in the rectangle but in no piece and stays paper.
    struct Case {
        Rect r;
        std::vector<Rect> clip;
    } cases[] = {
        {{2, 3, 9, 7}, {{0, 0, 20, 12}}},
        {{-50, -50, 100, 100}, {{0, 0, 20, 12}}},                          // larger than the framebuffer
        {{5, 2, 15, 10}, {{0, 0, 8, 5}, {12, 6, 20, 12}, {7, 0, 9, 12}}},  // several pieces
        {{5, 2, 15, 10}, {{16, 0, 20, 12}}},                               // misses the clip
        {{6, 6, 6, 9}, {{0, 0, 20, 12}}},                                  // empty
        {{3, 9, 8, 4}, {{0, 0, 20, 12}}},                                  // inverted
        {{0, 0, 20, 12}, {}},
    };
    for (const Case& c : cases) {
        Framebuffer fb;
        fb.resize(20, 12, kPaper);
        plat::raster_fill(fb, c.r, kInk, c.clip.data(), static_cast<int>(c.clip.size()));
        for (int y = 0; y < fb.height; ++y)
            for (int x = 0; x < fb.width; ++x) {
                // Empty and inverted rectangles need no special case: for {3, 9, 8, 4} no y is
                // both >= 9 and < 4, so nothing is wanted.
                bool want = x >= c.r.x0 && x < c.r.x1 && y >= c.r.y0 && y < c.r.y1 && in_any(x, y, c.clip);
                ASSERT_EQ(fb.at(x, y), want ? kInk : kPaper) << "at " << x << "," << y << " filling " << c.r.x0 << ","
                                                             << c.r.y0 << "," << c.r.x1 << "," << c.r.y1;
            }
    }
}

TEST(Framebuffer, ResizeKeepsTheTopLeftAndFillsTheRest) {
    Framebuffer fb;
    fb.resize(4, 3, kPaper);
    // Each pixel holds its own position, row 1 column 2 being 12, so a misplaced one shows.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) fb.px[static_cast<size_t>(y) * 4 + x] = static_cast<uint32_t>(y * 10 + x);

    // The row length changes, so (0, 1) must move from index 4 to index 6.
    fb.resize(6, 2, kInk);  // wider, lower
    ASSERT_EQ(fb.width, 6);
    ASSERT_EQ(fb.height, 2);
    ASSERT_EQ(fb.px.size(), 12u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(fb.at(x, y), x < 4 ? static_cast<uint32_t>(y * 10 + x) : kInk);

    // Row 2 was cut off by the last resize, so it comes back as paper, not as 20, 21, 22.
    fb.resize(3, 4, kPaper);  // narrower, taller
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(fb.at(x, y), y < 2 ? static_cast<uint32_t>(y * 10 + x) : kPaper);

    // One zero side leaves no pixels; negative sides count as 0.
    fb.resize(0, 5, kInk);
    EXPECT_EQ(fb.width, 0);
    EXPECT_TRUE(fb.px.empty());
    fb.resize(-3, -1, kInk);
    EXPECT_EQ(fb.width, 0);
    EXPECT_EQ(fb.height, 0);
    fb.resize(2, 2, kInk);
    EXPECT_EQ(fb.px, std::vector<uint32_t>(4, kInk));
}

}  // namespace
