// x11_bench: the x11 driver beside the offscreen driver, on an Xvfb of the
// benchmark's own.
//   BM_PeekMessageEmpty/x11:0 vs /x11:1      the empty poll of a drawing,
//                                            offscreen and on x11
//   BM_Figure                                one complete ormend2 figure
//                                            through GetDC, drawn in turns
//                                            offscreen and on x11, where the
//                                            damage goes out from the polls
//                                            and at the end, and the end
//                                            waits for the server to have
//                                            shown it; its counters are the
//                                            ratios x11 / offscreen
//   BM_CloseToStop vs BM_RoundTrip           ormend2 run as a program: from
//                                            the moment a WM_DELETE_WINDOW
//                                            leaves another client until
//                                            that client sees the drawing
//                                            stopped (its caption changes),
//                                            beside one round trip of that
//                                            client; read the medians
//   BM_ConfigureStorm/real:0 and /real:1     ormend2 run as a program, its
//                                            first drawing over: 20,000
//                                            configure notices, sent by a
//                                            client (0) or real (1), a new
//                                            size and place each, then a
//                                            ping; the time is per notice,
//                                            from the first sent to the pong
//   BM_CloseInStorm/real:0 and /real:1       the same storm without end: from
//                                            the WM_DELETE_WINDOW sent in its
//                                            middle to the window's end
// Compare each pair as a ratio.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "verdict.h"
#include "bench_window.h"
#include "connection.h"
#include "desktop.h"
#include "driver.h"
#include "offscreen.h"
#include "windows.h"
#include "x11.h"
#include "xvfb.h"

void kolmio(HDC hdc, double x, double y, double h);

namespace {

constexpr int kTriangles = 29524;

Xvfb* g_xvfb = nullptr;

using Clock = std::chrono::steady_clock;

// The desktop on the driver of the benchmark's argument: 0 offscreen, 1 x11.
bool use_driver(benchmark::State& state) {
    if (state.range(0) == 0) {
        plat::set_driver(plat::offscreen::driver());
        return true;
    }
    std::string err;
    if (!plat::x11::open(plat::x11::Config{g_xvfb->display(), "BENCH", nullptr}, &err)) {
        state.SkipWithError(err.c_str());
        return false;
    }
    plat::set_driver(plat::x11::driver());
    return true;
}

void end_driver(benchmark::State& state) {
    plat::set_driver(nullptr);
    if (state.range(0) == 1) plat::x11::close();
}

// The server has handled everything sent so far.
void round_trip(xcb_connection_t* c) { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

void BM_PeekMessageEmpty(benchmark::State& state) {
    if (!use_driver(state)) return;
    bench_window();
    MSG msg;
    // The window's first events (its exposure) are taken before timing.
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    for (auto _ : state) benchmark::DoNotOptimize(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    end_driver(state);
}
BENCHMARK(BM_PeekMessageEmpty)->ArgName("x11")->Arg(0)->Arg(1);

__attribute__((noinline)) void picture(HDC hdc) { kolmio(hdc, 300.0, 400.0, 200.0); }

// The same figure drawn in turns on the two drivers, in one window of the
// x11 driver's desktop, so that the machine's drift hits both alike: the
// time is the x11 drawing's until the server has shown it; the counters
// are the ratios to the offscreen drawing.
void BM_Figure(benchmark::State& state) {
    std::string err;
    if (!plat::x11::open(plat::x11::Config{g_xvfb->display(), "BENCH", nullptr}, &err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    plat::set_driver(plat::x11::driver());
    HWND hwnd = bench_window();
    HDC hdc = GetDC(hwnd);
    double offscreen = 0, drawn = 0, shown = 0;
    auto draw_offscreen = [&] {
        plat::set_driver(plat::offscreen::driver());
        auto t0 = Clock::now();
        picture(hdc);
        benchmark::ClobberMemory();
        offscreen += std::chrono::duration<double>(Clock::now() - t0).count();
        plat::discard_damage(hwnd);
    };
    auto draw_x11 = [&] {
        plat::set_driver(plat::x11::driver());
        auto t0 = Clock::now();
        picture(hdc);
        auto t1 = Clock::now();
        // As the program's wait would: what is left goes out at once, and
        // the server has shown it before the time stops.
        plat::present_damage();
        round_trip(plat::x11::g_x.c);
        auto t2 = Clock::now();
        drawn += std::chrono::duration<double>(t1 - t0).count();
        shown += std::chrono::duration<double>(t2 - t0).count();
        return std::chrono::duration<double>(t2 - t0).count();
    };
    bool x11_first = false;
    for (auto _ : state) {
        // Each goes first every other time, so that neither finds the caches warmer.
        x11_first = !x11_first;
        if (!x11_first) draw_offscreen();
        double t = draw_x11();
        if (x11_first) draw_offscreen();
        state.SetIterationTime(t);
    }
    ReleaseDC(hwnd, hdc);
    plat::set_driver(nullptr);
    plat::x11::close();
    // The drawing as the program's stopwatch sees it (the polls' presentations
    // in it), and until the server has shown its end.
    state.counters["drawn_vs_offscreen"] = offscreen > 0 ? drawn / offscreen : 0;
    state.counters["shown_vs_offscreen"] = offscreen > 0 ? shown / offscreen : 0;
    state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_Figure)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Another client of the display: it watches ormend2's window and closes it.
class Watcher {
public:
    explicit Watcher(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
        if (xcb_connection_has_error(c_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        name_ = intern("_NET_WM_NAME");
        protocols_ = intern("WM_PROTOCOLS");
        delete_ = intern("WM_DELETE_WINDOW");
        ping_ = intern("_NET_WM_PING");
        uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        round_trip(c_);
    }
    ~Watcher() { xcb_disconnect(c_); }
    bool ok() { return !xcb_connection_has_error(c_); }
    xcb_connection_t* c() { return c_; }

    // The next window mapped on the root, watched for its caption.
    xcb_window_t mapped() {
        xcb_window_t w = 0;
        until([&](const xcb_generic_event_t* e) {
            if ((e->response_type & 0x7F) != XCB_MAP_NOTIFY) return false;
            w = reinterpret_cast<const xcb_map_notify_event_t*>(e)->window;
            return true;
        });
        uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &mask);
        return w;
    }

    std::string caption(xcb_window_t w) {
        auto r = xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, name_, XCB_ATOM_ANY, 0, 256), nullptr);
        std::string s = r ? std::string(static_cast<const char*>(xcb_get_property_value(r)),
                                        static_cast<size_t>(xcb_get_property_value_length(r)))
                          : "";
        free(r);
        return s;
    }

    // Waits until the caption of w passes test (or the window is gone).
    bool caption_until(xcb_window_t w, bool (*test)(const std::string&)) {
        if (test(caption(w))) return true;
        bool gone = false;
        until([&](const xcb_generic_event_t* e) {
            uint8_t type = e->response_type & 0x7F;
            if (type == XCB_DESTROY_NOTIFY) return gone = true;
            if (type != XCB_PROPERTY_NOTIFY) return false;
            auto p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
            return p->window == w && p->atom == name_ && test(caption(w));
        });
        return !gone;
    }

    // Waits for the next change of the caption of w.
    void caption_changed(xcb_window_t w) {
        until([&](const xcb_generic_event_t* e) {
            if ((e->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
            auto p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
            return p->window == w && p->atom == name_;
        });
    }

    void expose(xcb_window_t w) {
        // SendEvent takes 32 bytes, more than this event's record.
        union {
            xcb_expose_event_t e;
            char bytes[32];
        } ev{};
        ev.e.response_type = XCB_EXPOSE;
        ev.e.window = w;
        ev.e.width = 640;
        ev.e.height = 480;
        xcb_send_event(c_, 0, w, XCB_EVENT_MASK_EXPOSURE, ev.bytes);
        xcb_flush(c_);
    }

    // A configure notice for w with a new size and place: sent by us, or
    // made by the server as we move and size the window.
    void configure(xcb_window_t w, bool real, uint32_t n) {
        int16_t place = static_cast<int16_t>(n % 200);
        uint16_t size = static_cast<uint16_t>(200 + n % 300);
        if (real) {
            uint32_t v[] = {static_cast<uint32_t>(place), static_cast<uint32_t>(place), size, size};
            xcb_configure_window(c_, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                            XCB_CONFIG_WINDOW_HEIGHT, v);
            return;
        }
        union {
            xcb_configure_notify_event_t e;
            char bytes[32];
        } ev{};
        ev.e.response_type = XCB_CONFIGURE_NOTIFY;
        ev.e.event = ev.e.window = w;
        ev.e.x = ev.e.y = place;
        ev.e.width = ev.e.height = size;
        xcb_send_event(c_, 0, w, XCB_EVENT_MASK_NO_EVENT, ev.bytes);
    }

    // Sends _NET_WM_PING to w and waits for its answer on the root.
    void ping(xcb_window_t w) {
        send_protocol(w, ping_, w);
        xcb_flush(c_);
        until([&](const xcb_generic_event_t* e) {
            auto m = reinterpret_cast<const xcb_client_message_event_t*>(e);
            return (e->response_type & 0x7F) == XCB_CLIENT_MESSAGE && m->window == root_ &&
                   m->data.data32[0] == ping_ && m->data.data32[2] == w;
        });
    }

    // Whether an event read so far tells that w was destroyed; never waits.
    bool destroyed(xcb_window_t w) {
        bool gone = false;
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            gone = gone || ((e->response_type & 0x7F) == XCB_DESTROY_NOTIFY &&
                            reinterpret_cast<const xcb_destroy_notify_event_t*>(e)->window == w);
            free(e);
        }
        return gone;
    }

    void close(xcb_window_t w) {
        send_protocol(w, delete_, 0);
        xcb_flush(c_);
    }

private:
    void send_protocol(xcb_window_t w, xcb_atom_t protocol, uint32_t d2) {
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = w;
        m.type = protocols_;
        m.data.data32[0] = protocol;
        m.data.data32[1] = XCB_CURRENT_TIME;
        m.data.data32[2] = d2;
        xcb_send_event(c_, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    }

    xcb_atom_t intern(const char* name) {
        auto r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
        xcb_atom_t a = r ? r->atom : 0;
        free(r);
        return a;
    }

    template <typename F>
    void until(F done) {
        for (;;) {
            xcb_generic_event_t* e = xcb_wait_for_event(c_);
            if (!e) return;
            bool d = done(e);
            free(e);
            if (d) return;
        }
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    xcb_atom_t name_ = 0, protocols_ = 0, delete_ = 0, ping_ = 0;
};

// The caption after a drawing: "vessik: 0.12 s.".
bool drawn(const std::string& s) { return s.size() > 9 && s.rfind("vessik: ", 0) == 0 && s.rfind("vessik: P", 0) != 0; }

// ormend2 with its trace, which tells whether the close came in the
// middle of a drawing; tracing also makes the drawing long enough to be
// closed in its middle every time.
pid_t start_ormend2(const std::string& display, const std::string& trace) {
    pid_t pid = fork();
    if (pid == 0) {
        std::string d = "--display=" + display, t = "--trace=" + trace;
        execl(ORMEND2_PATH, "ormend2", "--platform=x11", d.c_str(), trace.empty() ? nullptr : t.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Whether WM_CLOSE reached the window procedure at the nested level.
bool closed_while_drawing(const std::string& trace) {
    FILE* f = fopen(trace.c_str(), "r");
    if (!f) return false;
    char line[512];
    bool nested = false;
    while (!nested && fgets(line, sizeof line, f)) {
        const char* at = strstr(line, "> WM_CLOSE(");
        nested = at && at - line > 2 && strspn(line, " ") == static_cast<size_t>(at - line);
    }
    fclose(f);
    return nested;
}

// One run of ormend2: seconds from the close request to the end of the
// drawing it interrupted, or -1 when it interrupted none.
double close_latency(Watcher& watcher, const std::string& trace) {
    pid_t pid = start_ormend2(g_xvfb->display(), trace);
    xcb_window_t w = watcher.mapped();
    // The first drawing ends; a full exposure starts the next, which is
    // closed as soon as its caption says that it draws.
    watcher.caption_until(w, drawn);
    watcher.expose(w);
    watcher.caption_changed(w);
    auto t0 = Clock::now();
    watcher.close(w);
    bool stopped = watcher.caption_until(w, drawn);
    auto t1 = Clock::now();
    waitpid(pid, nullptr, 0);
    if (!stopped || !closed_while_drawing(trace)) return -1;
    return std::chrono::duration<double>(t1 - t0).count();
}

void BM_CloseToStop(benchmark::State& state) {
    Watcher watcher(g_xvfb->display());
    if (!watcher.ok()) {
        state.SkipWithError("the watcher cannot connect");
        return;
    }
    char dir[] = "/tmp/x11_bench_XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    std::string trace = std::string(dir) + "/trace.txt";
    for (auto _ : state) {
        double latency = -1;
        // A close that comes after the drawing has ended measures nothing: another run.
        for (int attempt = 0; attempt < 5 && latency < 0; ++attempt) latency = close_latency(watcher, trace);
        if (latency < 0) {
            state.SkipWithError("the close never came in the middle of a drawing");
            break;
        }
        state.SetIterationTime(latency);
    }
    unlink(trace.c_str());
    rmdir(dir);
}
BENCHMARK(BM_CloseToStop)->UseManualTime()->Iterations(1)->Repetitions(25)->ReportAggregatesOnly()->Unit(benchmark::kMicrosecond);

// ormend2 without a trace, its first drawing over.
xcb_window_t ormend2_drawn(Watcher& watcher, pid_t* pid) {
    *pid = start_ormend2(g_xvfb->display(), "");
    xcb_window_t w = watcher.mapped();
    watcher.caption_until(w, drawn);
    return w;
}

constexpr uint32_t kStormEvents = 20000;

void BM_ConfigureStorm(benchmark::State& state) {
    Watcher watcher(g_xvfb->display());
    if (!watcher.ok()) {
        state.SkipWithError("the watcher cannot connect");
        return;
    }
    pid_t pid;
    xcb_window_t w = ormend2_drawn(watcher, &pid);
    const bool real = state.range(0) == 1;
    uint32_t n = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (uint32_t i = 0; i < kStormEvents; ++i) watcher.configure(w, real, n++);
        watcher.ping(w);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count() / kStormEvents);
    }
    watcher.close(w);
    waitpid(pid, nullptr, 0);
}
BENCHMARK(BM_ConfigureStorm)->ArgName("real")->Arg(0)->Arg(1)->UseManualTime()->Iterations(10)->Unit(benchmark::kMicrosecond);

void BM_CloseInStorm(benchmark::State& state) {
    Watcher watcher(g_xvfb->display());
    if (!watcher.ok()) {
        state.SkipWithError("the watcher cannot connect");
        return;
    }
    const bool real = state.range(0) == 1;
    for (auto _ : state) {
        pid_t pid;
        xcb_window_t w = ormend2_drawn(watcher, &pid);
        uint32_t n = 0;
        for (; n < kStormEvents; ++n) watcher.configure(w, real, n);
        auto t0 = Clock::now();
        watcher.close(w);
        // The storm goes on until the window is gone.
        bool gone = false;
        while (!(gone = watcher.destroyed(w)) && Clock::now() - t0 < std::chrono::seconds(60)) {
            for (uint32_t i = 0; i < 100; ++i) watcher.configure(w, real, n++);
            xcb_flush(watcher.c());
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        if (!gone) kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        if (!gone) {
            state.SkipWithError("the close was not acted on within 60 s");
            break;
        }
    }
}
BENCHMARK(BM_CloseInStorm)->ArgName("real")->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Repetitions(5)
    ->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);

void BM_RoundTrip(benchmark::State& state) {
    Watcher watcher(g_xvfb->display());
    for (auto _ : state) round_trip(watcher.c());
}
BENCHMARK(BM_RoundTrip)->Unit(benchmark::kMicrosecond);

// Held to the README's bounds.
const std::vector<BenchRatio> kRatios = {
    {"empty PeekMessage, x11 / offscreen",  "BM_PeekMessageEmpty/x11:1", "BM_PeekMessageEmpty/x11:0", nullptr, 2.0},
    {"figure drawn, x11 / offscreen",       "BM_Figure/min_time:2.000/manual_time", nullptr, "drawn_vs_offscreen", 1.5},
    {"figure shown, x11 / offscreen",       "BM_Figure/min_time:2.000/manual_time", nullptr, "shown_vs_offscreen", 3.0},
    {"close to stop (median) / round trip", "BM_CloseToStop/iterations:1/repeats:25/manual_time_median", "BM_RoundTrip",
     nullptr, 40.0},
    {"sent configure notice / round trip",  "BM_ConfigureStorm/real:0/iterations:10/manual_time", "BM_RoundTrip",
     nullptr, 0.25},
    {"real configure notice / round trip",  "BM_ConfigureStorm/real:1/iterations:10/manual_time", "BM_RoundTrip",
     nullptr, 2.0},
    {"close in a sent storm (median) / round trip",
     "BM_CloseInStorm/real:0/iterations:1/repeats:5/manual_time_median", "BM_RoundTrip", nullptr, 400.0},
    {"close in a real storm (median) / round trip",
     "BM_CloseInStorm/real:1/iterations:1/repeats:5/manual_time_median", "BM_RoundTrip", nullptr, 4000.0},
};

}  // namespace

int main(int argc, char** argv) {
    Xvfb xvfb;
    if (xvfb.display().empty()) {
        fprintf(stderr, "x11_bench: Xvfb did not start\n");
        return 1;
    }
    g_xvfb = &xvfb;
    fprintf(stderr, "x11_bench: Xvfb on %s\n", xvfb.display().c_str());
    return bench_verdict::main(argc, argv, kRatios);
}
