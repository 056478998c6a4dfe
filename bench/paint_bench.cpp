// paint_bench: building an update region from many small invalidations.
//   BM_InvalidatePixels/N   N one-pixel InvalidateRect calls on every other
//                           pixel of every other row (no two touch, the
//                           worst case for a region), then the BeginPaint
//                           that needs the region
// The quarter-size run is the baseline: 76800 against 19200 pixels.  The
// instructions per pass grow 4.1 times (callgrind), as a linear cost does;
// the time grows about 8 times on a machine with 1 MiB of L2 cache a core,
// because the larger region and its copies (1.2 MB of rectangles each) no
// longer fit in it while the smaller ones do.  Timed at more sizes, the cost
// per pixel is flat from 2400 to 19200 and again from 38400 to 76800, twice
// as high: a step where the cache ends, not a cost that grows faster than
// linear, which would give 16 in instructions as in time.
#include <benchmark/benchmark.h>

#include "verdict.h"
#include "bench_window.h"
#include "windows.h"

namespace {

// One pass: the n invalidations and the paint.  Out of line, so that
// callgrind counts it alone (bench/callgrind.sh ... invalidate_and_paint).
__attribute__((noinline)) void invalidate_and_paint(HWND hwnd, int n) {
    int across = 320;  // every other pixel of a 640-pixel row
    for (int i = 0; i < n; ++i) {
        int16_t x = static_cast<int16_t>(2 * (i % across)), y = static_cast<int16_t>(2 * (i / across));
        RECT r{x, y, static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1)};
        InvalidateRect(hwnd, &r, TRUE);
    }
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
}

void BM_InvalidatePixels(benchmark::State& state) {
    HWND hwnd = bench_window();
    int n = static_cast<int>(state.range(0));
    for (auto _ : state) invalidate_and_paint(hwnd, n);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_InvalidatePixels)->Arg(19200)->Arg(76800)->Unit(benchmark::kMillisecond);

}  // namespace

// Held to the README's bound: 4 is linear, 8 linear with the larger region
// out of the cache, 16 quadratic.
BENCHMARK_MAIN_WITH_VERDICT({
    {"update region, 76800 / 19200 pixels", "BM_InvalidatePixels/76800", "BM_InvalidatePixels/19200", nullptr, 12.0},
});
