// region_test: update regions built from many rectangles, collected and
// united late, against a plain bitmap of the same invalidations.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "region.h"

namespace {

constexpr int kW = 97, kH = 61;

struct Bitmap {
    std::vector<bool> on = std::vector<bool>(kW * kH, false);
    void set(const plat::Rect& r, bool v) {
        for (int y = std::max(r.y0, 0); y < std::min(r.y1, kH); ++y)
            for (int x = std::max(r.x0, 0); x < std::min(r.x1, kW); ++x) on[y * kW + x] = v;
    }
};

// What a region covers within the test area, as a bitmap.
Bitmap covered(const plat::Region& region) {
    Bitmap b;
    std::vector<plat::Rect> rects;
    region.rects(&rects);
    for (const plat::Rect& r : rects) b.set(r, true);
    return b;
}

uint32_t g_seed = 12345;
int next(int below) {
    g_seed = g_seed * 1103515245u + 12345u;
    return static_cast<int>((g_seed >> 8) % static_cast<uint32_t>(below));
}

plat::Rect some_rect() {
    int x = next(kW + 10) - 5, y = next(kH + 10) - 5;
    return plat::Rect{x, y, x + next(4), y + next(4)};  // small, some empty, some outside
}

// Enough rectangles to pass through several collections, with reads,
// subtractions and copies in between, checked against the bitmap at each step.
TEST(Region, ManyRectanglesCoverWhatTheyWouldOneAtATime) {
    plat::Region region;
    Bitmap want;
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 3000; ++i) {
            plat::Rect r = some_rect();
            region.unite(r);
            want.set(r, true);
        }
        plat::Region copy = region;
        Bitmap before = want;
        EXPECT_EQ(covered(copy).on, want.on) << "copy, round " << round;
        int x = next(kW - 20), y = next(kH - 20);
        plat::Rect hole{x, y, x + 20, y + 20};
        region.subtract(plat::Region(hole));
        want.set(hole, false);
        EXPECT_EQ(covered(region).on, want.on) << "round " << round;
        EXPECT_EQ(covered(copy).on, before.on) << "the copy changed with the original, round " << round;
    }
}

TEST(Region, CollectedRectanglesCountForEmptinessAndBounds) {
    plat::Region region;
    region.unite(plat::Rect{5, 5, 5, 9});  // empty: nothing collected
    EXPECT_TRUE(region.empty());
    region.unite(plat::Rect{10, 20, 11, 21});
    region.unite(plat::Rect{3, 40, 4, 41});
    EXPECT_FALSE(region.empty());
    plat::Rect b = region.bounds();
    EXPECT_EQ(b.x0, 3);
    EXPECT_EQ(b.y0, 20);
    EXPECT_EQ(b.x1, 11);
    EXPECT_EQ(b.y1, 41);
    region.intersect(plat::Rect{0, 0, 8, 100});
    b = region.bounds();
    EXPECT_EQ(b.x0, 3);
    EXPECT_EQ(b.y1, 41);
    EXPECT_EQ(b.x1, 4);
    region.unite(plat::Rect{1, 1, 2, 2});
    region.clear();
    EXPECT_TRUE(region.empty());
    EXPECT_EQ(region.bounds().x1, 0);
}

}  // namespace
