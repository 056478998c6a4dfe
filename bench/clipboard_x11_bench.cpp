// clipboard_x11_bench: the CLIPBOARD bridge against what X clients do with
// the same data, on an Xvfb of the benchmark's own.  Compare each pair as a
// ratio:
//   BM_TavikFirstListing / BM_XclipReadsTheItem
//       tavik started on a clipboard whose owner offers a 64 MiB item and
//       two small ones, until its first listing is done (every format
//       fetched), against xclip -o -t of the 64 MiB item from that owner
//   BM_RepaintUnchangedX11/N / BM_RepaintOffscreen
//       a repaint of tavik's listing of the same clipboard once it is
//       cached, against the same repaint on the offscreen desktop; the
//       counter x_requests is what the repaint sent to the server.  /0 is
//       the bridge alone, /1 with the registry of copies joined, whose
//       display-wide clipboard hold stays with the program between opens
//   BM_XclipReadsFromUs / BM_XclipReadsFromXclip
//       xclip -o of a 64 MiB item that a program of ours placed, against the
//       same bytes served by xclip -i (in chunks of about 1 MiB, as ours);
//       BM_XclipReadsTheItem is the same read from a bare XCB owner with
//       64 KiB chunks: the cost of the round trip a chunk
//   BM_ListingOfALateOwner / the budget (5 s, counter budget_s)
//       tavik's first listing of an owner that answers every request 2.9 s
//       late, just inside the step bound, with 20 formats: one open's
//       waits end at the budget, where they once added up to a minute
//   BM_HonestRequestorDuringStorm/1 / BM_HonestRequestorDuringStorm/0
//       the slowest of 20 conversions of a small target from a program of
//       ours while another client sends MULTIPLE requests of 500,000 pairs
//       one after another, against the same without the storm
//   BM_FollowedNewOwner / BM_XclipReadsANewOwner (medians)
//       tavik --follow-clipboard: from a new owner's SetSelectionOwner until
//       tavik's trace shows its listing done, against xclip -o of the same
//       text from the same kind of owner (a process started and its read)
//   BM_IncrChunkAmong/4096 / BM_IncrChunkAmong/1
//       what a requestor's deletion costs the bridge (is it ours, the next
//       chunk, the nearest deadline) with 4095 other transfers idle, against
//       none: near 1, as nothing there walks the transfers
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "verdict.h"
#include "TABHAND.h"
#include "bench_window.h"
#include "clipboard.h"
#include "clipboard_transfer.h"
#include "connection.h"
#include "desktop.h"
#include "driver.h"
#include "windows.h"
#include "x11.h"
#include "xserver.h"

namespace {

constexpr size_t kBig = 64u << 20;

xtest::XServer& server() {
    static xtest::XServer x;
    return x;
}

std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

// The owner of the listing benchmarks, started once.
void start_owner() {
    static std::unique_ptr<xtest::Process> owner;
    if (owner) return;
    owner = std::make_unique<xtest::Process>(
        std::vector<std::string>{OWNER_EXE, "--timeout=600000", "UTF8_STRING=small text", "text/html=<b>x</b>",
                                 "image/png=@" + std::to_string(kBig)},
        server().display());
    xtest::wait_until([] { return owner->err_so_far().find("owner ready") != std::string::npos; },
                      xtest::milliseconds(30000));
}

double seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_TavikFirstListing(benchmark::State& state) {
    start_owner();
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        xtest::Process tavik({TAVIK_EXE, "--platform=x11", "--trace=-"}, server().display());
        xtest::wait_until([&] { return tavik.err_so_far().find("CloseClipboard() = 1") != std::string::npos; },
                          xtest::milliseconds(60000));
        state.SetIterationTime(seconds(t0));
        xtest::Output w = xtest::run({"xdotool", "search", "--sync", "--name", "^zorvic$"}, server().display());
        xtest::run({XFIX_EXE, "close", w.out.substr(0, w.out.find('\n'))}, server().display());
        tavik.wait(xtest::milliseconds(10000));
    }
}
BENCHMARK(BM_TavikFirstListing)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// xclip -o of a target into /dev/null, timed.
void xclip_reads(benchmark::State& state, const char* target) {
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        xtest::Output o = xtest::run(
            {"sh", "-c", std::string("xclip -o -selection clipboard -t ") + target + " > /dev/null"},
            server().display(), xtest::milliseconds(60000));
        state.SetIterationTime(seconds(t0));
        if (o.exit_code != 0) state.SkipWithError("xclip failed");
    }
}

void BM_XclipReadsTheItem(benchmark::State& state) {
    start_owner();
    xclip_reads(state, "image/png");
}
BENCHMARK(BM_XclipReadsTheItem)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

HWND tavik_window() {
    return shown_window(MAINWNDPROC, "TavikClass", "Hello World!");
}

void repaints(benchmark::State& state, HWND hwnd) {
    for (auto _ : state) {
        InvalidateRect(hwnd, nullptr, TRUE);
        UpdateWindow(hwnd);
    }
}

void BM_RepaintOffscreen(benchmark::State& state) {
    plat::desktop_init();
    std::string err, big = pattern(kBig);
    plat::clip::foreign_add(CF_TEXT, "small text", 11, &err);
    plat::clip::foreign_add(plat::clip::register_format("text/html"), "<b>x</b>", 8, &err);
    plat::clip::foreign_add(plat::clip::register_format("image/png"), big.data(), big.size(), &err);
    repaints(state, tavik_window());
}
BENCHMARK(BM_RepaintOffscreen)->Unit(benchmark::kMicrosecond);

// The sequence number of the next request: the requests sent in between.
unsigned next_request() {
    xcb_get_input_focus_cookie_t c = xcb_get_input_focus(plat::x11::g_x.c);
    free(xcb_get_input_focus_reply(plat::x11::g_x.c, c, nullptr));
    return c.sequence;
}

// range(0) 1: joined to the copies of the module on the display, as the
// loader does for a program; 0: the clipboard bridge alone.
void BM_RepaintUnchangedX11(benchmark::State& state) {
    start_owner();
    std::string err;
    if (!plat::x11::open(plat::x11::Config{server().display(), "TAVIK", nullptr}, &err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    plat::desktop_init();
    plat::set_driver(plat::x11::driver());
    HINSTANCE own = 0;
    if (state.range(0)) plat::driver().copies_join(&own);
    HWND hwnd = tavik_window();  // the first listing fetches and keeps everything
    unsigned before = next_request();
    repaints(state, hwnd);
    unsigned sent = next_request() - before - 1;
    state.counters["x_requests"] = benchmark::Counter(sent, benchmark::Counter::kAvgIterations);
    plat::set_driver(nullptr);
    plat::x11::close();
}
BENCHMARK(BM_RepaintUnchangedX11)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The kBig bytes of the pattern into a file; false when it cannot be written.
bool write_pattern(const std::string& file) {
    std::string big = pattern(kBig);
    FILE* f = fopen(file.c_str(), "wb");
    bool ok = f && fwrite(big.data(), 1, big.size(), f) == big.size();
    if (f && fclose(f) != 0) ok = false;
    return ok;
}

void BM_XclipReadsFromUs(benchmark::State& state) {
    std::string file = xtest::temp_dir() + "/ours";
    if (!write_pattern(file)) state.SkipWithError("cannot write the item");
    xtest::Process placer({PLACER_EXE, "--platform=x11", "--", "name-file:big:" + file}, server().display());
    const std::string caption = "^tavik-place: 1 format, " + std::to_string(kBig) + " bytes$";
    xtest::run({"xdotool", "search", "--sync", "--name", caption}, server().display());
    xclip_reads(state, "big");
    xtest::Output w = xtest::run({"xdotool", "search", "--name", caption}, server().display());
    xtest::run({XFIX_EXE, "close", w.out.substr(0, w.out.find('\n'))}, server().display());
    placer.wait(xtest::milliseconds(10000));
}
BENCHMARK(BM_XclipReadsFromUs)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_XclipReadsFromXclip(benchmark::State& state) {
    std::string file = xtest::temp_dir() + "/big";
    if (!write_pattern(file)) state.SkipWithError("cannot write the item");
    xtest::run({"xclip", "-i", "-selection", "clipboard", "-t", "big", file}, server().display());
    xclip_reads(state, "big");
}
BENCHMARK(BM_XclipReadsFromXclip)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_IncrChunkAmong(benchmark::State& state) {
    using namespace plat::x11;
    IncrServer s;
    SharedBytes item = shared_bytes(std::make_shared<const std::string>(4 * kChunk, 'x'));
    const uint32_t prop = 7, type = 8, last = static_cast<uint32_t>(state.range(0));
    for (uint32_t w = 1; w <= last; ++w) incr_start(s, w, prop, type, 8, item, 0);
    uint64_t now = 0;
    for (auto _ : state) {
        ++now;
        benchmark::DoNotOptimize(incr_serving(s, last));
        Chunk c = incr_deleted(s, last, prop, now);
        if (!c.to || !c.size) incr_start(s, last, prop, type, 8, item, now);  // over again at its end
        benchmark::DoNotOptimize(incr_deadline(s));
    }
}
BENCHMARK(BM_IncrChunkAmong)->Arg(1)->Arg(4096);

}  // namespace

void BM_ListingOfALateOwner(benchmark::State& state) {
    std::vector<std::string> argv = {OWNER_EXE, "--timeout=600000", "--mode=late=2900"};
    for (int i = 0; i < 20; ++i) argv.push_back("application/x-f" + std::to_string(i) + "=data");
    double total = 0;
    for (auto _ : state) {
        xtest::Process owner(argv, server().display());
        xtest::wait_until([&] { return owner.err_so_far().find("owner ready") != std::string::npos; },
                          xtest::milliseconds(30000));
        auto t0 = std::chrono::steady_clock::now();
        xtest::Process tavik({TAVIK_EXE, "--platform=x11", "--trace=-"}, server().display());
        xtest::wait_until([&] { return tavik.err_so_far().find("CloseClipboard() = 1") != std::string::npos; },
                          xtest::milliseconds(60000));
        total += seconds(t0);
        state.SetIterationTime(seconds(t0));
    }
    state.counters["of_budget"] = total / static_cast<double>(state.iterations()) / 5.0;
}
BENCHMARK(BM_ListingOfALateOwner)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_HonestRequestorDuringStorm(benchmark::State& state) {
    std::string file = xtest::temp_dir() + "/storm";
    FILE* f = fopen(file.c_str(), "wb");
    bool written = f && fwrite(pattern(65000).data(), 1, 65000, f) == 65000;
    if (!f || fclose(f) != 0 || !written) state.SkipWithError("cannot write the item");
    xtest::Process placer({PLACER_EXE, "--platform=x11", "--", "text:honest", "name-file:big:" + file},
                          server().display());
    xtest::run({"xdotool", "search", "--sync", "--name", "^tavik-place: 2 formats, 65007 bytes$"}, server().display());
    for (auto _ : state) {
        std::unique_ptr<xtest::Process> storm;
        if (state.range(0))
            storm = std::make_unique<xtest::Process>(
                std::vector<std::string>{REQUESTOR_EXE, "--mode=storm=500000", "--timeout=600000", "big"},
                server().display());
        xtest::Output o = xtest::run({REQUESTOR_EXE, "--mode=latency=20", "UTF8_STRING"}, server().display(),
                                     xtest::milliseconds(60000));
        double slowest = o.out.rfind("slowest ", 0) == 0 ? std::stod(o.out.substr(8)) : 60000;
        state.SetIterationTime(slowest / 1000.0);
    }
}
BENCHMARK(BM_HonestRequestorDuringStorm)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);


// tavik with --follow-clipboard, started once, on the clipboard as it is.
xtest::Process& follower() {
    static std::unique_ptr<xtest::Process> tavik;
    if (!tavik) {
        tavik = std::make_unique<xtest::Process>(
            std::vector<std::string>{TAVIK_EXE, "--platform=x11", "--trace=-", "--follow-clipboard"}, server().display());
        xtest::wait_until([] { return tavik->err_so_far().find("CloseClipboard() = 1") != std::string::npos; },
                          xtest::milliseconds(30000));
    }
    return *tavik;
}

// As xtest::wait_until, looking every 0.2 ms: the time measured is a millisecond or two.
void poll_until(const std::function<bool()>& cond) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cond() && std::chrono::steady_clock::now() < until) usleep(200);
}

int listings(xtest::Process& tavik) {
    std::string err = tavik.err_so_far();
    int n = 0;
    for (size_t at = err.find("CloseClipboard() = 1"); at != std::string::npos; at = err.find("CloseClipboard() = 1", at + 1))
        ++n;
    return n;
}

// A new owner of one text, from its SetSelectionOwner until tavik has listed
// it; each owner is killed, and its end's own repaint and then more than
// the follower's 250 ms gap let pass before the next.
void BM_FollowedNewOwner(benchmark::State& state) {
    xtest::Process& tavik = follower();
    for (auto _ : state) {
        int before = listings(tavik);
        xtest::Process owner({STORM_EXE, "--for=0", "--timeout=60000"}, server().display());
        std::string ready;
        poll_until([&] {
            ready = owner.err_so_far();
            return ready.find('\n') != std::string::npos;
        });
        poll_until([&] { return listings(tavik) > before; });
        auto listed = std::chrono::steady_clock::now().time_since_epoch();
        long long asked = ready.rfind("storm ready ", 0) == 0 ? std::stoll(ready.substr(12)) : 0;
        state.SetIterationTime(
            static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(listed).count() - asked) / 1e9);
        if (tavik.err_so_far().rfind("\"storm 1\"") == std::string::npos) state.SkipWithError("not listed");
        owner.wait(xtest::milliseconds(0));
        xtest::wait_until([&] { return listings(tavik) > before + 1; }, xtest::milliseconds(10000));
        usleep(300000);
    }
}
BENCHMARK(BM_FollowedNewOwner)->UseManualTime()->Iterations(1)->Repetitions(15)->ReportAggregatesOnly()->Unit(
    benchmark::kMillisecond);

// xclip -o of the same text from the same kind of owner.
void BM_XclipReadsANewOwner(benchmark::State& state) {
    xtest::Process owner({STORM_EXE, "--for=0", "--timeout=600000"}, server().display());
    xtest::wait_until([&] { return owner.err_so_far().find('\n') != std::string::npos; }, xtest::milliseconds(10000));
    xclip_reads(state, "UTF8_STRING");
}
BENCHMARK(BM_XclipReadsANewOwner)->UseManualTime()->Iterations(1)->Repetitions(15)->ReportAggregatesOnly()->Unit(
    benchmark::kMillisecond);

// Held to the README's bounds.
BENCHMARK_MAIN_WITH_VERDICT({
    {"tavik's first listing / xclip -o of the item", "BM_TavikFirstListing/iterations:5/manual_time",
     "BM_XclipReadsTheItem/iterations:5/manual_time", nullptr, 1.5},
    {"unchanged repaint, x11 / offscreen",           "BM_RepaintUnchangedX11/0", "BM_RepaintOffscreen", nullptr, 1.5},
    {"unchanged repaint with copies / offscreen",    "BM_RepaintUnchangedX11/1", "BM_RepaintOffscreen", nullptr, 1.5},
    {"requests of the unchanged repaint",            "BM_RepaintUnchangedX11/0", nullptr, "x_requests", 1.0},
    {"requests of the repaint with copies",          "BM_RepaintUnchangedX11/1", nullptr, "x_requests", 1.0},
    {"xclip -o from us / from xclip -i",             "BM_XclipReadsFromUs/iterations:5/manual_time",
     "BM_XclipReadsFromXclip/iterations:5/manual_time", nullptr, 1.5},
    {"INCR chunk among 4096 / alone",                "BM_IncrChunkAmong/4096", "BM_IncrChunkAmong/1", nullptr, 2.0},
    {"listing of a late owner / its 5 s budget",     "BM_ListingOfALateOwner/iterations:3/manual_time", nullptr,
     "of_budget", 1.2},
    {"a new owner until tavik follows it (median) / xclip -o of it (median)",
     "BM_FollowedNewOwner/iterations:1/repeats:15/manual_time_median",
     "BM_XclipReadsANewOwner/iterations:1/repeats:15/manual_time_median", nullptr, 1.0},
    {"honest answer during a MULTIPLE storm / without", "BM_HonestRequestorDuringStorm/1/iterations:3/manual_time",
     "BM_HonestRequestorDuringStorm/0/iterations:3/manual_time", nullptr, 200.0},
});
