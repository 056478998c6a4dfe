// raster.h: the framebuffer and the primitives drawn into it.
//
// Pixels are 0x00RRGGBB, rows top-down, one framebuffer per window's client
// area.  Every primitive takes the clip as a list of half-open rectangles
// that already lie inside the framebuffer (the device context makes them so).
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;

// [x0, x1) x [y0, y1)
struct Rect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// Damage that covers nothing, so that widening it needs no test.
constexpr Rect kNoDamage{INT_MAX, INT_MAX, INT_MIN, INT_MIN};

struct Framebuffer {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> px;
    // The bounding box of what was drawn since the driver last presented
    // it; it may reach outside the framebuffer.
    Rect damage = kNoDamage;

    void damaged(int x0, int y0, int x1, int y1) {
        damage.x0 = std::min(damage.x0, x0);
        damage.y0 = std::min(damage.y0, y0);
        damage.x1 = std::max(damage.x1, x1);
        damage.y1 = std::max(damage.y1, y1);
    }

    // New size; the overlapping top-left part keeps its pixels, the rest is `fill`.
    void resize(int w, int h, uint32_t fill);
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

// A line from (x0, y0) to (x1, y1): the first point drawn, the last not.
// Coordinates may lie far outside the framebuffer (up to 2^24 either way; a
// line beyond that is not drawn); it is clipped arithmetically, so its cost
// follows the pixels inside the clip.
void raster_line(Framebuffer& fb, int x0, int y0, int x1, int y1, uint32_t color, const Rect* clip, int nclip);

// Fills r, clipped.
void raster_fill(Framebuffer& fb, const Rect& r, uint32_t color, const Rect* clip, int nclip);

}  // namespace plat
