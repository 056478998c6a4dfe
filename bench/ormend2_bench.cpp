// ormend2_bench: one complete drawing of ormend2's figure through the
// platform, beside the same 88572 lines drawn with no API layer.
//   BM_FigureThroughPlatform  kolmio on a GetDC context: per triangle one
//                             PeekMessage on an empty queue, a MoveTo and
//                             three LineTo through the API
//   BM_FigurePlainLoop        the baseline: the same recursion and double
//                             arithmetic, each line an integer Bresenham
//                             (first point drawn, last not, a bounds check
//                             per pixel) into a bare 640 by 480 array
//   BM_FigureRasterBaseline   the same recursion, raster_line for each line
// Compare each with the plain loop as a ratio.  For instruction counts, run
// under callgrind with --toggle-collect on platform_picture, plain_picture
// or raster_picture.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "verdict.h"
#include "bench_window.h"
#include "plain_line.h"
#include "desktop.h"
#include "raster.h"
#include "windows.h"

void kolmio(HDC hdc, double x, double y, double h);

namespace {

constexpr int kTriangles = 29524;

__attribute__((noinline)) void platform_picture(HDC hdc) { kolmio(hdc, 300.0, 400.0, 200.0); }

// kolmio with no API: the same points, truncated the same way.
void plain_kolmio(uint32_t* px, double x, double y, double h) {
    double s2 = h / std::sqrt(3.0);
    int cx = static_cast<int16_t>(x), cy = static_cast<int16_t>(y);
    int ax = static_cast<int16_t>(x - s2), ay = static_cast<int16_t>(y - h);
    int bx = static_cast<int16_t>(x + s2), by = static_cast<int16_t>(y - h);
    plain_line(px, cx, cy, ax, ay);
    plain_line(px, ax, ay, bx, by);
    plain_line(px, bx, by, cx, cy);
    if (h < 0.5) return;
    plain_kolmio(px, x - s2, y, h / 2);
    plain_kolmio(px, x + s2, y, h / 2);
    plain_kolmio(px, x, y - h, h / 2);
}

__attribute__((noinline)) void plain_picture(uint32_t* px) { plain_kolmio(px, 300.0, 400.0, 200.0); }

// kolmio without the poll: the same points, truncated the same way, each
// line from the current position as LineTo draws it.
void raster_kolmio(plat::Framebuffer& fb, const plat::Rect& clip, double x, double y, double h) {
    double s2 = h / std::sqrt(3.0);
    int cx = static_cast<int16_t>(x), cy = static_cast<int16_t>(y);
    int ax = static_cast<int16_t>(x - s2), ay = static_cast<int16_t>(y - h);
    int bx = static_cast<int16_t>(x + s2), by = static_cast<int16_t>(y - h);
    plat::raster_line(fb, cx, cy, ax, ay, plat::kBlack, &clip, 1);
    plat::raster_line(fb, ax, ay, bx, by, plat::kBlack, &clip, 1);
    plat::raster_line(fb, bx, by, cx, cy, plat::kBlack, &clip, 1);
    if (h < 0.5) return;
    raster_kolmio(fb, clip, x - s2, y, h / 2);
    raster_kolmio(fb, clip, x + s2, y, h / 2);
    raster_kolmio(fb, clip, x, y - h, h / 2);
}

__attribute__((noinline)) void raster_picture(plat::Framebuffer& fb, const plat::Rect& clip) {
    raster_kolmio(fb, clip, 300.0, 400.0, 200.0);
}

void BM_FigureThroughPlatform(benchmark::State& state) {
    HWND hwnd = bench_window();
    HDC hdc = GetDC(hwnd);
    if (!hdc) {
        state.SkipWithError("GetDC failed");
        return;
    }
    for (auto _ : state) {
        platform_picture(hdc);
        benchmark::ClobberMemory();
    }
    ReleaseDC(hwnd, hdc);
    state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_FigureThroughPlatform)->Unit(benchmark::kMillisecond);

void BM_FigurePlainLoop(benchmark::State& state) {
    std::vector<uint32_t> px(static_cast<size_t>(kPlainW) * kPlainH, 0xFFFFFF);
    for (auto _ : state) {
        plain_picture(px.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_FigurePlainLoop)->Unit(benchmark::kMillisecond);

void BM_FigureRasterBaseline(benchmark::State& state) {
    plat::Framebuffer fb;
    fb.resize(640, 480, plat::kWhite);
    const plat::Rect clip{0, 0, 640, 480};
    for (auto _ : state) {
        raster_picture(fb, clip);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_FigureRasterBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

// Held to the README's bounds.
BENCHMARK_MAIN_WITH_VERDICT({
    {"figure through the platform / plain loop", "BM_FigureThroughPlatform", "BM_FigurePlainLoop", nullptr, 2.0},
    {"figure by raster_line / plain loop",       "BM_FigureRasterBaseline",  "BM_FigurePlainLoop", nullptr, 4.0},
});
