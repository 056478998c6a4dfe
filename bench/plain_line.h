// plain_line.h: the baseline of the drawing benchmarks, a line with no API
// layer at all: an integer Bresenham straight into a bare 640 by 480 array
// of 32-bit pixels, the first point drawn, the last not, a bounds check per
// pixel.
#pragma once

#include <cstdint>
#include <cstdlib>

constexpr int kPlainW = 640, kPlainH = 480;

// Bresenham from (x0, y0) towards (x1, y1), the last point not drawn.
inline void plain_line(uint32_t* px, int x0, int y0, int x1, int y1) {
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    while (x0 != x1 || y0 != y1) {
        if (static_cast<unsigned>(x0) < kPlainW && static_cast<unsigned>(y0) < kPlainH) px[y0 * kPlainW + x0] = 0;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}
