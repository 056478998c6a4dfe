// platform_bench: the platform's hot paths beside baselines measured in the
// same run.
//   PeekMessage on an empty queue   vs  an out-of-line call reading a counter
//   a short LineTo through the API  vs  the same lines by a plain Bresenham
//                                       (and by the rasteriser called directly)
//   TextOut of 20 characters        vs  the same text drawn by the core directly
// Compare each pair as a ratio; absolute times depend on the machine.
#include <benchmark/benchmark.h>

#include <vector>

#include "verdict.h"
#include "bench_window.h"
#include "plain_line.h"
#include "desktop.h"
#include "raster.h"
#include "text.h"
#include "windows.h"

namespace {

volatile uint64_t g_counter;

__attribute__((noinline)) int read_counter() { return g_counter == 12345 ? 1 : 0; }

__attribute__((noinline)) BOOL peek_empty(MSG* msg) { return PeekMessage(msg, 0, 0, 0, PM_REMOVE); }

void BM_CounterCall(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(read_counter());
}
BENCHMARK(BM_CounterCall);

void BM_PeekMessageEmpty(benchmark::State& state) {
    bench_window();
    MSG msg;
    for (auto _ : state) benchmark::DoNotOptimize(peek_empty(&msg));
}
BENCHMARK(BM_PeekMessageEmpty);

// Short lines in a small pattern, as a small triangle's outline draws them.
constexpr int16_t kPts[][2] = {{100, 100}, {98, 97}, {102, 97}, {100, 100}};

// The outline three ways, out of line so that callgrind can count each
// (--toggle-collect=*_outline*).
__attribute__((noinline)) void plain_outline(uint32_t* px) {
    for (int i = 0; i < 3; ++i) plain_line(px, kPts[i][0], kPts[i][1], kPts[i + 1][0], kPts[i + 1][1]);
}

__attribute__((noinline)) void raster_outline(plat::Framebuffer& fb, const plat::Rect& clip) {
    for (int i = 0; i < 3; ++i)
        plat::raster_line(fb, kPts[i][0], kPts[i][1], kPts[i + 1][0], kPts[i + 1][1], plat::kBlack, &clip, 1);
}

// The outline is closed, so each pass starts where the last one ended.
__attribute__((noinline)) void api_outline(HDC hdc) {
    for (int i = 1; i < 4; ++i) LineTo(hdc, kPts[i][0], kPts[i][1]);
}

void BM_PlainLineShort(benchmark::State& state) {
    std::vector<uint32_t> px(static_cast<size_t>(kPlainW) * kPlainH, 0xFFFFFF);
    for (auto _ : state) {
        plain_outline(px.data());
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
        raster_outline(fb, clip);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_RasterLineShort);

void BM_LineToShort(benchmark::State& state) {
    HWND hwnd = bench_window();
    HDC hdc = GetDC(hwnd);
    MoveTo(hdc, kPts[0][0], kPts[0][1]);
    for (auto _ : state) {
        api_outline(hdc);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_LineToShort);

const char kText[] = "Clipboard format 0c1";  // 20 characters
static_assert(sizeof kText - 1 == 20);

// The same drawing as TextOut's, called directly: the cell fill and the
// glyphs, with no API, handle or clip-list work.  Both out of line, for callgrind.
__attribute__((noinline)) void text_draw_body(plat::Framebuffer& fb, const plat::Rect& clip) {
    plat::text_draw(fb, 10, 20, kText, 20, plat::kBlack, plat::kWhite, true, &clip, 1);
}

__attribute__((noinline)) void text_out_body(HDC hdc) { TextOut(hdc, 10, 20, kText, 20); }

void BM_TextDrawDirect(benchmark::State& state) {
    bench_window();
    plat::Framebuffer fb;
    fb.resize(640, 480, plat::kWhite);
    const plat::Rect clip{0, 0, 640, 480};
    plat::text_draw(fb, 10, 20, kText, 20, plat::kBlack, plat::kWhite, true, &clip, 1);  // warm the cache
    for (auto _ : state) {
        text_draw_body(fb, clip);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TextDrawDirect);

void BM_TextOut20(benchmark::State& state) {
    HWND hwnd = bench_window();
    HDC hdc = GetDC(hwnd);
    TextOut(hdc, 10, 20, kText, 20);  // warm the cache
    for (auto _ : state) {
        text_out_body(hdc);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TextOut20);

}  // namespace

// Held to the README's bounds: the API layer costs little over the work itself.
BENCHMARK_MAIN_WITH_VERDICT({
    {"empty PeekMessage / counter call",   "BM_PeekMessageEmpty", "BM_CounterCall",   nullptr, 2.0},
    {"LineTo / plain Bresenham",           "BM_LineToShort",      "BM_PlainLineShort", nullptr, 1.5},
    {"raster_line / plain Bresenham",      "BM_RasterLineShort",  "BM_PlainLineShort", nullptr, 2.5},
    {"TextOut / text drawn directly",      "BM_TextOut20",        "BM_TextDrawDirect", nullptr, 1.25},
});
