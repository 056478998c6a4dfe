// paint_bench: building an update region from many small invalidations.
//   BM_InvalidatePixels/N   N one-pixel InvalidateRect calls on every other
//                           pixel of every other row (no two touch, the
//                           worst case for a region), then the BeginPaint
//                           that needs the region
// The quarter-size run is the baseline: 76800 against 19200 pixels gives a
// ratio of about 4 when the cost is linear, 16 when it grows with the square.
#include <benchmark/benchmark.h>

#include "bench_window.h"
#include "windows.h"

namespace {

void BM_InvalidatePixels(benchmark::State& state) {
    HWND hwnd = bench_window();
    int n = static_cast<int>(state.range(0));
    int across = 320;  // every other pixel of a 640-pixel row
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            int16_t x = static_cast<int16_t>(2 * (i % across)), y = static_cast<int16_t>(2 * (i / across));
            RECT r{x, y, static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1)};
            InvalidateRect(hwnd, &r, TRUE);
        }
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_InvalidatePixels)->Arg(19200)->Arg(76800)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
