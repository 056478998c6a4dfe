// platform_bench: the platform's hot paths beside baselines measured in the
// same run.
//   PeekMessage on an empty queue   vs  an out-of-line call reading a counter
//   a short LineTo through the API  vs  the same lines by a plain Bresenham
//                                       (and by the rasteriser called directly)
//   TextOut of 20 characters        vs  blitting the same cached glyphs
// Compare each pair as a ratio; absolute times depend on the machine.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_window.h"
#include "plain_line.h"
#include "desktop.h"
#include "raster.h"
#include "text.h"
#include "windows.h"

namespace {

volatile uint64_t g_counter;

__attribute__((noinline)) int read_counter() { return g_counter == 12345 ? 1 : 0; }

void BM_CounterCall(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(read_counter());
}
BENCHMARK(BM_CounterCall);

void BM_PeekMessageEmpty(benchmark::State& state) {
    bench_window();
    MSG msg;
    for (auto _ : state) benchmark::DoNotOptimize(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
}
BENCHMARK(BM_PeekMessageEmpty);

// Short lines in a small pattern, as a small triangle's outline draws them.
constexpr int16_t kPts[][2] = {{100, 100}, {98, 97}, {102, 97}, {100, 100}};

void BM_PlainLineShort(benchmark::State& state) {
    std::vector<uint32_t> px(static_cast<size_t>(kPlainW) * kPlainH, 0xFFFFFF);
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) plain_line(px.data(), kPts[i][0], kPts[i][1], kPts[i + 1][0], kPts[i + 1][1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_PlainLineShort);

void BM_RasterLineShort(benchmark::State& state) {
    plat::Framebuffer fb;
    fb.resize(640, 480, plat::kWhite);
    plat::Rect clip{0, 0, 640, 480};
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i)
            plat::raster_line(fb, kPts[i][0], kPts[i][1], kPts[i + 1][0], kPts[i + 1][1], plat::kBlack, &clip, 1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_RasterLineShort);

void BM_LineToShort(benchmark::State& state) {
    HWND hwnd = bench_window();
    HDC hdc = GetDC(hwnd);
    // The outline is closed, so each pass starts where the last one ended.
    MoveTo(hdc, kPts[0][0], kPts[0][1]);
    for (auto _ : state) {
        for (int i = 1; i < 4; ++i) LineTo(hdc, kPts[i][0], kPts[i][1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_LineToShort);

const char kText[] = "Clipboard format 0c1";  // 20 characters
static_assert(sizeof kText - 1 == 20);

// The cell fill and the glyph blit, with no API, handle or clip-list work.
void blit_cached(plat::Framebuffer& fb, int x, int y, const char* s, int n) {
    int w = plat::text_width(s, n);
    for (int row = y; row < y + plat::kCellHeight; ++row)
        std::fill(&fb.px[static_cast<size_t>(row) * fb.width + x], &fb.px[static_cast<size_t>(row) * fb.width + x + w],
                  plat::kWhite);
    for (int i = 0; i < n; ++i) {
        const plat::Glyph& g = plat::text_glyph(static_cast<unsigned char>(s[i]));
        for (int gy = 0; gy < g.height; ++gy)
            for (int gx = 0; gx < g.width; ++gx)
                if (g.bits[static_cast<size_t>(gy) * g.width + gx])
                    fb.px[static_cast<size_t>(y + g.top + gy) * fb.width + x + g.left + gx] = plat::kBlack;
        x += g.advance;
    }
}

void BM_BlitCachedGlyphs(benchmark::State& state) {
    bench_window();
    plat::Framebuffer fb;
    fb.resize(640, 480, plat::kWhite);
    blit_cached(fb, 10, 20, kText, 20);  // warm the cache
    for (auto _ : state) {
        blit_cached(fb, 10, 20, kText, 20);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BlitCachedGlyphs);

void BM_TextOut20(benchmark::State& state) {
    HWND hwnd = bench_window();
    HDC hdc = GetDC(hwnd);
    TextOut(hdc, 10, 20, kText, 20);  // warm the cache
    for (auto _ : state) {
        TextOut(hdc, 10, 20, kText, 20);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TextOut20);

}  // namespace

BENCHMARK_MAIN();
