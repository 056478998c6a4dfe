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

// Where a context draws when its clip is one rectangle and its pen draws:
// all that the common case of a line needs.  A rectangle of 0 by 0 takes
// no line, so every line goes the general way.
struct FastClip {
    uint32_t* px = nullptr;  // the framebuffer's pixels
    ptrdiff_t stride = 0;    // its width
    Rect* damage = nullptr;  // its damage, widened by what is drawn
    int x0 = 0, y0 = 0;      // the rectangle's top left
    unsigned w = 0, h = 0;   // and its size
    uint32_t color = 0;
};

// The fast clip of one rectangle inside fb, drawing in color.
FastClip fast_clip(Framebuffer& fb, const Rect& r, uint32_t color);

// Widens damage d to cover [x0, x1) x [y0, y1): tests rather than min and
// max, as once a drawing is under way what it draws is mostly inside already.
inline void widen(Rect& d, int x0, int y0, int x1, int y1) {
    if (x0 < d.x0) d.x0 = x0;
    if (y0 < d.y0) d.y0 = y0;
    if (x1 > d.x1) d.x1 = x1;
    if (y1 > d.y1) d.y1 = y1;
}

// Plots `count` steps from p: the major axis advances every step, the minor
// one when the error term e, in [0, lim), reaches lim.
inline void raster_walk(uint32_t* p, int count, ptrdiff_t major_step, ptrdiff_t minor_step, int e, int inc, int lim,
                        uint32_t color) {
    for (; count > 0; --count) {
        *p = color;
        p += major_step;
        e += inc;
        if (e >= lim) {
            e -= lim;
            p += minor_step;
        }
    }
}

// Whether (x, y) lies inside c.  Unsigned differences: one compare per
// bound, and no overflow for any int.
inline bool fast_inside(const FastClip& c, int x, int y) {
    return static_cast<unsigned>(x) - static_cast<unsigned>(c.x0) < c.w &&
           static_cast<unsigned>(y) - static_cast<unsigned>(c.y0) < c.h;
}

// The commonest case, inline: a line of at most one step, most of a small
// figure's, from a point inside c, is drawn (its first point, if it has a
// step) and true returned; a longer one draws nothing here and returns false.
inline bool raster_line_step(const FastClip& c, int x0, int y0, int x1, int y1) {
    const unsigned udx = static_cast<unsigned>(x1) - static_cast<unsigned>(x0);
    const unsigned udy = static_cast<unsigned>(y1) - static_cast<unsigned>(y0);
    if (udx + 1 > 2 || udy + 1 > 2) return false;
    if (udx | udy) {
        c.px[y0 * c.stride + x0] = c.color;
        widen(*c.damage, x0, y0, x0 + 1, y0 + 1);
    }
    return true;
}

// Walks the line from (x0, y0) to (x1, y1), the first point drawn and the
// last not, into pixels px of row length stride; both ends lie inside them.
inline void raster_walk_line(uint32_t* px, ptrdiff_t stride, uint32_t color, int x0, int y0, int x1, int y1) {
    const int dx = x1 - x0, dy = y1 - y0;
    const int adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const ptrdiff_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -stride : stride;
    uint32_t* p = px + y0 * stride + x0;
    if (adx >= ady)
        raster_walk(p, adx, sx, sy, adx, 2 * ady, 2 * adx, color);
    else
        raster_walk(p, ady, sy, sx, ady, 2 * adx, 2 * ady, color);
}

// Walks a line whose ends both lie inside c, with no clipping work.
inline void raster_line_within(const FastClip& c, int x0, int y0, int x1, int y1) {
    widen(*c.damage, std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1);
    raster_walk_line(c.px, c.stride, c.color, x0, y0, x1, y1);
}

// The common case of raster_line: a line with both ends inside c is drawn
// and true returned; any other draws nothing here and returns false.
inline bool raster_line_fast(const FastClip& c, int x0, int y0, int x1, int y1) {
    if (!fast_inside(c, x0, y0)) return false;
    if (raster_line_step(c, x0, y0, x1, y1)) return true;
    if (!fast_inside(c, x1, y1)) return false;
    raster_line_within(c, x0, y0, x1, y1);
    return true;
}

// The general way, for any line and any clip; raster_line takes it for all
// but the common case.  Public so that tests can hold the two against each
// other.
void raster_line_clipped(Framebuffer& fb, int x0, int y0, int x1, int y1, uint32_t color, const Rect* clip,
                         int nclip);

// Fills r, clipped.
void raster_fill(Framebuffer& fb, const Rect& r, uint32_t color, const Rect* clip, int nclip);

}  // namespace plat
