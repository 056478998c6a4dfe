// ormend2_bench: one complete drawing of ormend2's figure through the
// platform, beside the same 88572 lines drawn by the rasteriser directly.
//   BM_FigureThroughPlatform  kolmio on a GetDC context: per triangle one
//                             PeekMessage on an empty queue, a MoveTo and
//                             three LineTo through the API
//   BM_FigureRasterBaseline   the same recursion and double arithmetic,
//                             raster_line for each line, no API, no poll
// Compare the two as a ratio.  For instruction counts, run under callgrind
// with --toggle-collect on platform_picture / baseline_picture.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "bench_window.h"
#include "desktop.h"
#include "raster.h"
#include "windows.h"

void kolmio(HDC hdc, double x, double y, double h);

namespace {

constexpr int kTriangles = 29524;

__attribute__((noinline)) void platform_picture(HDC hdc) { kolmio(hdc, 300.0, 400.0, 200.0); }

// kolmio without the poll: the same points, truncated the same way, each
// line from the current position as LineTo draws it.
void baseline_kolmio(plat::Framebuffer& fb, const plat::Rect& clip, double x, double y, double h) {
    double s2 = h / std::sqrt(3.0);
    int cx = static_cast<int16_t>(x), cy = static_cast<int16_t>(y);
    int ax = static_cast<int16_t>(x - s2), ay = static_cast<int16_t>(y - h);
    int bx = static_cast<int16_t>(x + s2), by = static_cast<int16_t>(y - h);
    plat::raster_line(fb, cx, cy, ax, ay, plat::kBlack, &clip, 1);
    plat::raster_line(fb, ax, ay, bx, by, plat::kBlack, &clip, 1);
    plat::raster_line(fb, bx, by, cx, cy, plat::kBlack, &clip, 1);
    if (h < 0.5) return;
    baseline_kolmio(fb, clip, x - s2, y, h / 2);
    baseline_kolmio(fb, clip, x + s2, y, h / 2);
    baseline_kolmio(fb, clip, x, y - h, h / 2);
}

__attribute__((noinline)) void baseline_picture(plat::Framebuffer& fb, const plat::Rect& clip) {
    baseline_kolmio(fb, clip, 300.0, 400.0, 200.0);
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

void BM_FigureRasterBaseline(benchmark::State& state) {
    plat::Framebuffer fb;
    fb.resize(640, 480, plat::kWhite);
    const plat::Rect clip{0, 0, 640, 480};
    for (auto _ : state) {
        baseline_picture(fb, clip);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_FigureRasterBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
