// clipboard_bench: costs that must grow in step with the clipboard, not
// with its square.
//   BM_TavikRepaint/N         one repaint of tavik's listing with N formats
//                             on the clipboard: 65500, as many as the 65535
//                             handles leave room for beside the desktop's
//                             own, and a quarter of that
//   BM_RegisterNames/N        registering N new format names
// Each pair is its own baseline: the larger run against the smaller one, as
// a ratio (4 when the cost is linear, 16 when it grows with the square).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "verdict.h"
#include "TABHAND.h"
#include "bench_window.h"
#include "clipboard.h"
#include "desktop.h"
#include "windows.h"

namespace {

// The viewer's window, as tavik's WinMain makes it.
HWND tavik_window() {
    plat::desktop_init();
    return shown_window(MAINWNDPROC, "TavikClass", "Hello World!");
}

// Another program places n formats, spread evenly over all the numbers
// 1..0xFFFF so that every n has the same mix of plain and registered ones;
// a registered number gets its name first.
void fill_clipboard(int n) {
    std::string err;
    uint32_t named = plat::clip::kFirstRegistered;  // names are numbered in the order registered
    for (int i = 0; i < n; ++i) {
        UINT fmt = static_cast<UINT>(1 + static_cast<int64_t>(i) * 0xFFFF / n);
        while (named <= fmt) plat::clip::register_format(("Target " + std::to_string(named++)).c_str());
        plat::clip::foreign_add(fmt, "some data", 10, &err);
    }
}

void BM_TavikRepaint(benchmark::State& state) {
    HWND hwnd = tavik_window();
    fill_clipboard(static_cast<int>(state.range(0)));
    if (plat::clip::format_count() != state.range(0)) state.SkipWithError("the clipboard did not take every format");
    for (auto _ : state) {
        InvalidateRect(hwnd, nullptr, TRUE);
        UpdateWindow(hwnd);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TavikRepaint)->Arg(16375)->Arg(65500)->Unit(benchmark::kMillisecond);

void BM_RegisterNames(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back("Rich Text Format " + std::to_string(i));
    for (auto _ : state) {
        state.PauseTiming();
        plat::desktop_init();
        state.ResumeTiming();
        for (const std::string& name : names) benchmark::DoNotOptimize(plat::clip::register_format(name.c_str()));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RegisterNames)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);

}  // namespace

// Held to the README's bounds: 4 is linear, 16 quadratic.
BENCHMARK_MAIN_WITH_VERDICT({
    {"tavik repaint, 65500 / 16375 formats", "BM_TavikRepaint/65500",  "BM_TavikRepaint/16375", nullptr, 8.0},
    {"registering 16384 / 4096 names",       "BM_RegisterNames/16384", "BM_RegisterNames/4096", nullptr, 12.0},
});
