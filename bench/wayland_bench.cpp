// wayland_bench: tavik's first listing on a Wayland desktop (weston and its
// XWayland, on an Xvfb of the benchmark's own) against the same listing on
// a plain Xvfb, in the same run.  Compare each pair as a ratio (/1 over /0):
//   BM_FirstListingOfAnXOwner/0, /1
//       tavik started until its first listing is done, the clipboard owned
//       by an X client offering text and two named formats: on Xvfb, and
//       on XWayland (the same X owner, the server in between being
//       XWayland)
//   BM_FirstListingOfText/0, /1
//       the same with text alone: on Xvfb from an X owner, and on weston
//       from wl-copy, through weston's bridge (XWayland asks weston, weston
//       asks wl-copy over a pipe)
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "compositor.h"
#include "verdict.h"
#include "xserver.h"

namespace {

xtest::XServer& xvfb() {
    static xtest::XServer x;
    return x;
}

wltest::Compositor& weston() {
    static wltest::Compositor w;
    return w;
}

// The X display of the benchmark's argument: 0 Xvfb, 1 weston's XWayland.
const std::string& display_of(const benchmark::State& state) {
    return state.range(0) ? weston().display() : xvfb().display();
}

bool ready(benchmark::State& state) {
    const std::string& error = !xvfb().ok() ? xvfb().error() : weston().error();
    if (!error.empty()) state.SkipWithError(error.c_str());
    return error.empty();
}

std::unique_ptr<xtest::Process> x_owner(const std::string& display, const std::vector<std::string>& items) {
    std::vector<std::string> argv = {OWNER_EXE, "--timeout=600000"};
    argv.insert(argv.end(), items.begin(), items.end());
    auto owner = std::make_unique<xtest::Process>(argv, display);
    xtest::wait_until([&] { return owner->err_so_far().find("owner ready") != std::string::npos; },
                      xtest::milliseconds(30000));
    return owner;
}

double seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// tavik started on the display, timed until its first listing is done.
void first_listings(benchmark::State& state, const std::string& display) {
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        xtest::Process tavik({TAVIK_EXE, "--platform=x11", "--trace=-"}, display);
        bool listed = xtest::wait_until(
            [&] { return tavik.err_so_far().find("CloseClipboard() = 1") != std::string::npos; },
            xtest::milliseconds(60000));
        state.SetIterationTime(seconds(t0));
        if (!listed) state.SkipWithError("tavik made no listing");
        xtest::Output w = xtest::run({"xdotool", "search", "--sync", "--name", "^zorvic$"}, display);
        xtest::run({XFIX_EXE, "close", w.out.substr(0, w.out.find('\n'))}, display);
        tavik.wait(xtest::milliseconds(10000));
    }
}

void BM_FirstListingOfAnXOwner(benchmark::State& state) {
    if (!ready(state)) return;
    auto owner = x_owner(display_of(state), {"UTF8_STRING=small text", "text/html=<b>x</b>", "image/png=@300000"});
    first_listings(state, display_of(state));
}
BENCHMARK(BM_FirstListingOfAnXOwner)->Arg(0)->Arg(1)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_FirstListingOfText(benchmark::State& state) {
    if (!ready(state)) return;
    std::unique_ptr<xtest::Process> owner;
    if (state.range(0)) {
        owner = weston().start_client({"wl-copy", "--foreground", "--", "small text"});
        // served once XWayland's side reads it
        xtest::wait_until(
            [] { return xtest::run({"xclip", "-o", "-selection", "clipboard"}, weston().display()).out == "small text"; },
            xtest::milliseconds(30000));
    } else {
        owner = x_owner(xvfb().display(), {"UTF8_STRING=small text"});
    }
    first_listings(state, display_of(state));
}
BENCHMARK(BM_FirstListingOfText)->Arg(0)->Arg(1)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

// Held to the README's bounds.
BENCHMARK_MAIN_WITH_VERDICT({
    {"an X owner's first listing, weston / Xvfb", "BM_FirstListingOfAnXOwner/1/iterations:10/manual_time",
     "BM_FirstListingOfAnXOwner/0/iterations:10/manual_time", nullptr, 3.0},
    {"text's first listing, wl-copy under weston / an X owner on Xvfb", "BM_FirstListingOfText/1/iterations:10/manual_time",
     "BM_FirstListingOfText/0/iterations:10/manual_time", nullptr, 3.0},
});
