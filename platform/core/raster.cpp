// raster.cpp: the framebuffer, solid lines and rectangle fills.
//
// Lines.  The axis with the larger extent is the major axis (x when both are
// equal); a line of n = max(|dx|, |dy|) steps draws the pixels i = 0..n-1,
// so the first point is drawn and the last is not.  At step i the minor
// offset is k(i) = floor((2*i*amin + amaj) / (2*amaj)): the nearest pixel to
// the true line, and where the line passes exactly midway between two pixels
// the one farther from the start along the minor axis.  k(i) never depends
// on the clip, so clipping only removes pixels.
//
// Start reading at raster_line: a line with both ends in its one clip
// rectangle is walked directly (one of at most a step inline, in raster.h,
// so that a device context draws it with no call); any other is clipped per
// rectangle by working out, with a few divisions, the range of steps whose
// major and minor coordinates both fall inside it, and walking only those
// steps.
#include "raster.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdlib>

namespace plat {

void Framebuffer::resize(int w, int h, uint32_t fill) {
    w = std::max(w, 0);
    h = std::max(h, 0);
    std::vector<uint32_t> next(static_cast<size_t>(w) * h, fill);
    int keep_w = std::min(w, width), keep_h = std::min(h, height);
    for (int y = 0; y < keep_h; ++y) {
        const uint32_t* src = px.data() + static_cast<size_t>(y) * width;
        std::copy(src, src + keep_w, next.data() + static_cast<size_t>(y) * w);
    }
    px.swap(next);
    width = w;
    height = h;
    damaged(0, 0, w, h);
}

namespace {

// Coordinates beyond this are refused, so that the clipping products below
// stay inside 64 bits; callers pass 16-bit values, far inside it.
constexpr int kFar = 1 << 24;

// A line in major/minor terms: step i is at major m0 + i*sm, minor n0 + k(i)*sn.
struct Line {
    int m0, n0;      // start, major and minor coordinate
    int sm, sn;      // +1 or -1
    int amaj, amin;  // extents, amin <= amaj, amaj > 0
    bool x_major;
};

// Returns ceil(a / b) for b > 0.
inline int64_t ceil_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    return q + ((a % b) > 0 ? 1 : 0);
}

// Returns the half-open range [lo, hi) of offsets t such that s0 + t*s lies in [c0, c1).
inline void axis_range(int s0, int s, int c0, int c1, int64_t& lo, int64_t& hi) {
    if (s > 0) {
        lo = int64_t{c0} - s0;
        hi = int64_t{c1} - s0;
    } else {
        lo = int64_t{s0} - c1 + 1;
        hi = int64_t{s0} - c0 + 1;
    }
}

// Draws the steps of the line that fall inside c.
void line_in_rect(Framebuffer& fb, const Line& l, const Rect& c, uint32_t color) {
    int cm0 = l.x_major ? c.x0 : c.y0, cm1 = l.x_major ? c.x1 : c.y1;
    int cn0 = l.x_major ? c.y0 : c.x0, cn1 = l.x_major ? c.y1 : c.x1;
    int64_t lo, hi;
    axis_range(l.m0, l.sm, cm0, cm1, lo, hi);
    lo = std::max<int64_t>(lo, 0);
    hi = std::min<int64_t>(hi, l.amaj);
    if (lo >= hi) return;

    // Minor offsets k in [ka, kb) are inside; k(i) is monotonic in i, so
    // they come from one range of steps.
    int64_t ka, kb;
    axis_range(l.n0, l.sn, cn0, cn1, ka, kb);
    const int64_t lim = 2 * int64_t{l.amaj};
    if (l.amin == 0) {
        if (ka > 0 || kb <= 0) return;
    } else {
        const int64_t inc = 2 * int64_t{l.amin};
        lo = std::max(lo, ceil_div(ka * lim - l.amaj, inc));
        hi = std::min(hi, ceil_div(kb * lim - l.amaj, inc));
        if (lo >= hi) return;
    }

    const int64_t num = 2 * lo * l.amin + l.amaj;
    const int64_t k = num / lim;  // num > 0
    const int e = static_cast<int>(num - k * lim);
    const int64_t m = l.m0 + lo * l.sm, n = l.n0 + k * l.sn;
    const int64_t x = l.x_major ? m : n, y = l.x_major ? n : m;
    assert(x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1);
    const ptrdiff_t w = fb.width;
    const ptrdiff_t major_step = l.x_major ? l.sm : l.sm * w;
    const ptrdiff_t minor_step = l.x_major ? l.sn * w : l.sn;
    raster_walk(fb.px.data() + y * w + x, static_cast<int>(hi - lo), major_step, minor_step, e, 2 * l.amin, 2 * l.amaj, color);
}

// Fills the part of r inside c.
void fill_in_rect(Framebuffer& fb, const Rect& r, const Rect& c, uint32_t color) {
    int x0 = std::max(r.x0, c.x0), x1 = std::min(r.x1, c.x1);
    int y0 = std::max(r.y0, c.y0), y1 = std::min(r.y1, c.y1);
    if (x0 >= x1 || y0 >= y1) return;
    for (int y = y0; y < y1; ++y) {
        uint32_t* row = fb.px.data() + static_cast<size_t>(y) * fb.width;
        std::fill(row + x0, row + x1, color);
    }
}

}  // namespace

FastClip fast_clip(Framebuffer& fb, const Rect& r, uint32_t color) {
    assert(r.x0 >= 0 && r.y0 >= 0 && r.x1 <= fb.width && r.y1 <= fb.height);
    if (r.empty()) return FastClip{};
    return FastClip{fb.px.data(), fb.width, &fb.damage, r.x0, r.y0, static_cast<unsigned>(r.x1 - r.x0),
                    static_cast<unsigned>(r.y1 - r.y0), color};
}

void raster_line(Framebuffer& fb, int x0, int y0, int x1, int y1, uint32_t color, const Rect* clip, int nclip) {
    if (nclip == 1 && raster_line_fast(fast_clip(fb, *clip, color), x0, y0, x1, y1)) return;
    raster_line_clipped(fb, x0, y0, x1, y1, color, clip, nclip);
}

void raster_line_clipped(Framebuffer& fb, int x0, int y0, int x1, int y1, uint32_t color, const Rect* clip,
                         int nclip) {
    const int bx0 = std::min(x0, x1), bx1 = std::max(x0, x1);
    const int by0 = std::min(y0, y1), by1 = std::max(y0, y1);
    // A line beyond the range is not drawn, and damages nothing.
    if (bx0 < -kFar || bx1 > kFar || by0 < -kFar || by1 > kFar) return;
    fb.damaged(bx0, by0, bx1 + 1, by1 + 1);
    const int dx = x1 - x0, dy = y1 - y0;
    if (dx == 0 && dy == 0) return;
    const int adx = std::abs(dx), ady = std::abs(dy);
    Line l;
    l.x_major = adx >= ady;
    l.m0 = l.x_major ? x0 : y0;
    l.n0 = l.x_major ? y0 : x0;
    l.sm = (l.x_major ? dx : dy) < 0 ? -1 : 1;
    l.sn = (l.x_major ? dy : dx) < 0 ? -1 : 1;
    l.amaj = l.x_major ? adx : ady;
    l.amin = l.x_major ? ady : adx;
    for (int i = 0; i < nclip; ++i) {
        const Rect& c = clip[i];
        assert(c.x0 >= 0 && c.y0 >= 0 && c.x1 <= fb.width && c.y1 <= fb.height);
        if (c.empty() || bx1 < c.x0 || bx0 >= c.x1 || by1 < c.y0 || by0 >= c.y1) continue;
        line_in_rect(fb, l, c, color);
    }
}

void raster_fill(Framebuffer& fb, const Rect& r, uint32_t color, const Rect* clip, int nclip) {
    if (r.empty()) return;
    fb.damaged(r.x0, r.y0, r.x1, r.y1);
    for (int i = 0; i < nclip; ++i) {
        assert(clip[i].x0 >= 0 && clip[i].y0 >= 0 && clip[i].x1 <= fb.width && clip[i].y1 <= fb.height);
        fill_in_rect(fb, r, clip[i], color);
    }
}

}  // namespace plat
