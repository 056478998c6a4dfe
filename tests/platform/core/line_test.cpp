// Lines: the pixels drawn are compared with a slow reference walk of every
// step of the line, so clipping may only ever remove pixels.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "raster.h"

using plat::Framebuffer;
using plat::Rect;

namespace {

constexpr uint32_t kPaper = 0x123456;  // never drawn by a test
constexpr uint32_t kInk = 0xABCDEF;

using Pixels = std::set<std::pair<int, int>>;

Framebuffer paper(int w, int h) {
    Framebuffer fb;
    fb.resize(w, h, kPaper);
    return fb;
}

bool inside(int x, int y, const std::vector<Rect>& clip) {
    for (const Rect& r : clip)
        if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) return true;
    return false;
}

// Every pixel of the line inside `keep`, walked one step at a time from its
// first point with no clipping: the major axis steps by one, the minor
// offset is the nearest integer to the true line, a tie going away from the
// start.
Pixels reference(int x0, int y0, int x1, int y1, const std::vector<Rect>& keep) {
    const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
    const int64_t adx = std::llabs(dx), ady = std::llabs(dy);
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    Pixels out;
    auto plot = [&](int64_t x, int64_t y) {
        if (inside(static_cast<int>(x), static_cast<int>(y), keep))
            out.insert({static_cast<int>(x), static_cast<int>(y)});
    };
    if (adx >= ady) {
        for (int64_t i = 0; i < adx; ++i) plot(x0 + i * sx, y0 + sy * ((2 * i * ady + adx) / (2 * adx)));
    } else {
        for (int64_t i = 0; i < ady; ++i) plot(x0 + sx * ((2 * i * adx + ady) / (2 * ady)), y0 + i * sy);
    }
    return out;
}

Pixels inked(const Framebuffer& fb) {
    Pixels out;
    for (int y = 0; y < fb.height; ++y)
        for (int x = 0; x < fb.width; ++x) {
            EXPECT_TRUE(fb.at(x, y) == kInk || fb.at(x, y) == kPaper) << x << "," << y;
            if (fb.at(x, y) == kInk) out.insert({x, y});
        }
    return out;
}

struct L {
    int x0, y0, x1, y1;
};

// Draws l into fresh paper clipped to clip and expects exactly the
// reference pixels that lie inside the clip.
void expect_like_reference(int w, int h, const L& l, const std::vector<Rect>& clip) {
    Framebuffer fb = paper(w, h);
    plat::raster_line(fb, l.x0, l.y0, l.x1, l.y1, kInk, clip.data(), static_cast<int>(clip.size()));
    EXPECT_EQ(inked(fb), reference(l.x0, l.y0, l.x1, l.y1, clip))
        << "line (" << l.x0 << "," << l.y0 << ")-(" << l.x1 << "," << l.y1 << ") in " << clip.size()
        << " rect(s), first " << clip[0].x0 << "," << clip[0].y0 << "," << clip[0].x1 << "," << clip[0].y1;
}

TEST(Line, SmallLinesHaveTheExpectedPixels) {
    // Written out by hand, so that the tie rule is pinned independently of
    // the reference walk.
    struct Case {
        L l;
        Pixels want;
    } cases[] = {
        {{2, 3, 7, 3}, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}},
        {{7, 3, 2, 3}, {{7, 3}, {6, 3}, {5, 3}, {4, 3}, {3, 3}}},
        {{4, 1, 4, 5}, {{4, 1}, {4, 2}, {4, 3}, {4, 4}}},
        {{4, 5, 4, 1}, {{4, 5}, {4, 4}, {4, 3}, {4, 2}}},
        {{1, 1, 4, 4}, {{1, 1}, {2, 2}, {3, 3}}},
        {{4, 4, 1, 7}, {{4, 4}, {3, 5}, {2, 6}}},
        // Ties at odd steps: y is 0.5 and 1.5 there, taken away from the start.
        {{0, 0, 4, 2}, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
        {{4, 2, 0, 0}, {{4, 2}, {3, 1}, {2, 1}, {1, 0}}},
        {{0, 0, 2, 4}, {{0, 0}, {1, 1}, {1, 2}, {2, 3}}},
        {{0, 0, 3, 1}, {{0, 0}, {1, 0}, {2, 1}}},
        {{5, 5, 5, 5}, {}},
        {{0, 0, 1, 0}, {{0, 0}}},
    };
    const Rect all{0, 0, 10, 10};
    for (const Case& c : cases) {
        Framebuffer fb = paper(10, 10);
        plat::raster_line(fb, c.l.x0, c.l.y0, c.l.x1, c.l.y1, kInk, &all, 1);
        EXPECT_EQ(inked(fb), c.want) << c.l.x0 << "," << c.l.y0 << "-" << c.l.x1 << "," << c.l.y1;
    }
}

TEST(Line, AllOctantsFirstPointInLastOut) {
    // From the centre to points around it: shallow, steep, diagonal and
    // axis lines in both directions of every octant.
    const Rect all{0, 0, 41, 41};
    const int c = 20;
    const int ends[][2] = {{17, 0},  {17, 6},   {17, 17},   {6, 17},   {0, 17},  {-6, 17}, {-17, 17}, {-17, 6},
                           {-17, 0}, {-17, -6}, {-17, -17}, {-6, -17}, {0, -17}, {6, -17}, {17, -17}, {17, -6},
                           {1, 0},   {0, -1},   {13, 20},   {-20, 13}, {2, 1},   {-1, -2}};
    for (const auto& e : ends) {
        SCOPED_TRACE(testing::Message() << "to offset " << e[0] << "," << e[1]);
        Framebuffer fb = paper(41, 41);
        plat::raster_line(fb, c, c, c + e[0], c + e[1], kInk, &all, 1);
        Pixels got = inked(fb);
        EXPECT_EQ(got.size(), static_cast<size_t>(std::max(std::abs(e[0]), std::abs(e[1]))));
        EXPECT_EQ(fb.at(c, c), kInk);
        EXPECT_EQ(fb.at(c + e[0], c + e[1]), kPaper);
        EXPECT_EQ(got, reference(c, c, c + e[0], c + e[1], {all}));
    }
}

TEST(Line, FarEndpointsDrawWhatTheReferenceDrawsInside) {
    const L lines[] = {
        {-30000, 5, 30000, 5},
        {30000, 5, -30000, 5},
        {5, -30000, 5, 30000},
        {5, 30000, 5, -30000},
        {-30000, -20000, 30000, 21000},
        {30000, 21000, -30000, -20000},
        {-100, -32768, 120, 32767},
        {120, 32767, -100, -32768},
        {32767, -32768, -32768, 32767},
        {-32768, -32768, 32767, 32767},
        {-32768, 17, 32767, 18},
        {-32768, 18, 32767, 17},
        {-32768, 20, 32767, 40},
        {31, -32768, 32, 32767},
        {-30000, -5, 30000, -4},
        {-30000, 48, 30000, 48},
        {64, -30000, 64, 30000},
        {-5000, 10, 10, 20},
        {10, 20, 5000, 47},
        {-32768, 32767, 63, 0},
        {0, 0, 32767, 1},
        {63, 47, -32768, -32767},
        {20, -32768, 21, 47},
        {-40000, 5, 40000, 5},
    };
    const std::vector<std::vector<Rect>> clips = {
        {{0, 0, 64, 48}},
        {{10, 3, 50, 40}},
        {{0, 0, 64, 1}, {0, 47, 64, 48}, {0, 1, 1, 47}, {63, 1, 64, 47}},  // the border only
        {{30, 0, 34, 48}},
    };
    for (const auto& clip : clips)
        for (const L& l : lines) expect_like_reference(64, 48, l, clip);
}

TEST(Line, ClipOnlyRemovesPixels) {
    // A deterministic sweep of lines of every length, near and far, against
    // several clip shapes: the pixels drawn are the unclipped line's pixels
    // inside the clip, and nothing outside the clip is touched.
    const std::vector<std::vector<Rect>> clips = {
        {{0, 0, 48, 40}},
        {{5, 6, 40, 30}},
        {{0, 0, 20, 12}, {25, 14, 48, 20}, {3, 30, 44, 40}},
        {{17, 17, 18, 18}},
        {{0, 10, 48, 11}, {24, 0, 25, 10}},
    };
    uint32_t seed = 12345;
    auto next = [&seed](int lo, int hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + static_cast<int>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    for (int k = 0; k < 400; ++k) {
        // A quarter far, the rest around the framebuffer.
        const int r = k % 4 == 0 ? 32767 : 60;
        L l{next(-r, r), next(-r, r), next(-r, r), next(-r, r)};
        for (const auto& clip : clips) expect_like_reference(48, 40, l, clip);
    }
}

TEST(Line, EdgesOfTheFramebuffer) {
    // Lines that run along, end on or start on the last row and column.
    const L lines[] = {
        {0, 29, 40, 29},
        {40, 29, 0, 29},
        {39, 0, 39, 30},
        {39, 30, 39, 0},
        {0, 0, 40, 30},
        {40, 30, 0, 0},
        {39, 29, 40, 30},
        {-1, -1, 0, 0},
        {39, 0, 0, 29},
        {0, 30, 40, 0},
        // Ending on the edge, the last pixels drawn already on the edge's row or column.
        {5, 27, 11, 29},
        {37, 5, 39, 11},
        {34, 28, 40, 30},
        {35, 2, 37, 8},
        {32, 23, 38, 25},
    };
    for (const L& l : lines) {
        expect_like_reference(40, 30, l, {{0, 0, 40, 30}});
        expect_like_reference(40, 30, l, {{1, 1, 39, 29}});
    }
}

TEST(Line, FastPathDrawsWhatTheGeneralPathDraws) {
    // Random lines against random clip rectangles: the inline cases either
    // decline, drawing nothing, or draw exactly the general path's pixels,
    // inside the damage they report.
    uint32_t seed = 2024;
    auto next = [&seed](int lo, int hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + static_cast<int>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    const int w = 64, h = 48;
    int taken = 0, declined = 0;
    for (int k = 0; k < 20000; ++k) {
        int x0 = next(0, w - 1), y0 = next(0, h - 1), x1 = next(0, w - 1), y1 = next(0, h - 1);
        Rect c{x0, y0, x1, y1};
        if (c.x0 > c.x1) std::swap(c.x0, c.x1);
        if (c.y0 > c.y1) std::swap(c.y0, c.y1);
        c.x1 += next(0, 1);  // now and then empty, now and then touching the edges
        c.y1 += next(0, 1);
        // Tiny, short, long and far lines, mostly starting in or near the rectangle.
        const int reach[] = {1, 1, 4, 30, 70, 32767};
        const int r = reach[k % 6];
        L l{next(c.x0 - 2, c.x1 + 1), next(c.y0 - 2, c.y1 + 1), 0, 0};
        l.x1 = l.x0 + next(-r, r);
        l.y1 = l.y0 + next(-r, r);

        Framebuffer fast = paper(w, h), general = paper(w, h);
        fast.damage = general.damage = plat::kNoDamage;
        const std::vector<uint32_t> blank = fast.px;
        const plat::FastClip fc = plat::fast_clip(fast, c, kInk);
        if (plat::raster_line_fast(fc, l.x0, l.y0, l.x1, l.y1)) {
            ++taken;
        } else {
            ++declined;
            ASSERT_EQ(fast.px, blank) << "declined after drawing: " << l.x0 << "," << l.y0 << "-" << l.x1 << ","
                                      << l.y1;
            plat::raster_line_clipped(fast, l.x0, l.y0, l.x1, l.y1, kInk, &c, 1);
        }
        plat::raster_line_clipped(general, l.x0, l.y0, l.x1, l.y1, kInk, &c, 1);
        const Rect& d = fast.damage;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (fast.at(x, y) != kPaper) {
                    ASSERT_TRUE(x >= d.x0 && x < d.x1 && y >= d.y0 && y < d.y1) << x << "," << y << " drawn, not damaged";
                }
        ASSERT_EQ(fast.px, general.px) << "line (" << l.x0 << "," << l.y0 << ")-(" << l.x1 << "," << l.y1 << ") in "
                                       << c.x0 << "," << c.y0 << "," << c.x1 << "," << c.y1;
    }
    // Both ways were exercised, not one of them only.
    EXPECT_GT(taken, 2000);
    EXPECT_GT(declined, 2000);
}

TEST(Line, NothingWithoutClipOrLength) {
    Framebuffer fb = paper(8, 8);
    const Rect empty[] = {{3, 3, 3, 6}, {2, 5, 6, 5}};
    const Rect all{0, 0, 8, 8};
    plat::raster_line(fb, 0, 0, 7, 7, kInk, &all, 0);
    plat::raster_line(fb, 0, 4, 8, 4, kInk, empty, 2);
    plat::raster_line(fb, 3, 3, 3, 3, kInk, &all, 1);
    plat::raster_line(fb, -20000, 3, -20000, 3, kInk, &all, 1);
    // Beyond the coordinate range the line is refused, not wrapped around.
    plat::raster_line(fb, INT_MIN, 2, INT_MAX, 2, kInk, &all, 1);
    EXPECT_TRUE(inked(fb).empty());
}

}  // namespace
