// web.cpp: the driver of a page: the program's window is a canvas of the
// page, which draws the frame and the caption around it.
//
// The program runs in a worker and blocks in its wait as natively; the
// page writes its events into the shared ring (shared.h), wakes the wait
// and raises the core's poll flag, and raises it once each animation frame
// too: the poll then takes the events and presents the damage, so that
// during a long drawing the canvas follows it frame by frame, and answers
// the page's ask for the trace page so far (trace_ask.h).  The picture
// is the client area as RGBA, written under a sequence count that the page
// reads before and after its copy.
#include "web.h"

#include <emscripten.h>
#include <emscripten/threading.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "browser_clipboard.h"
#include "driver_calls.h"
#include "shared.h"
#include "trace_ask.h"

namespace plat::web {

namespace {

struct State {
    Shared shared{};
    HWND hwnd = 0;                // the window shown on the canvas (the first one shown)
    bool gone = false;            // that window was destroyed: no input can come any more
    std::vector<uint8_t> pixels;  // the picture, RGBA
    int32_t presented_tick = 0;   // the page's frame of the last presentation
    timespec epoch{};
};

State g;

int32_t load(Word w) { return g.shared.words[w].load(); }
void store(Word w, int32_t v) { g.shared.words[w].store(v); }

// Whether the page's side is there: the page sets it on the module before
// the program starts (on the page's thread, not this worker's copy).
bool page_present() { return MAIN_THREAD_EM_ASM_INT({ return Module["webPage"] ? 1 : 0; }) != 0; }

uint32_t now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint32_t>((t.tv_sec - g.epoch.tv_sec) * 1000 + (t.tv_nsec - g.epoch.tv_nsec) / 1000000);
}

// Hands an event of the page to the core.
void deliver(const Event& e) {
    if (!g.hwnd) return;
    switch (e.type) {
        case kMouse:
            input::mouse(g.hwnd, static_cast<UINT>(e.c & 0xFFFF), e.a, e.b, static_cast<WPARAM>(e.c >> 16));
            break;
        case kResize: input::resize(g.hwnd, e.a, e.b); break;
        case kMinimise: input::minimize(g.hwnd); break;
        case kRestore: input::restore(g.hwnd); break;
        case kClose: input::close(g.hwnd); break;
        case kKey: input::key(g.hwnd, static_cast<UINT>(e.a), e.b != 0, e.c); break;
        default: break;
    }
}

// Takes the events the page wrote; the number taken.
int take_events() {
    g_poll_due.store(false);
    int32_t head = load(kHead), tail = load(kTail), n = 0;
    for (; tail != head; ++tail, ++n) deliver(g.shared.ring[tail & (kRing - 1)]);
    store(kTail, tail);
    return n;
}

void poll() {
    take_events();
    trace_asked(g.shared);
    // One presentation per animation frame of the page.
    int32_t tick = load(kTick);
    if (tick != g.presented_tick) {
        g.presented_tick = tick;
        present_damage();
    }
}

bool wait() {
    g.presented_tick = load(kTick);
    if (g.gone) return false;
    for (;;) {
        int32_t seen = load(kWake);
        if (take_events() > 0) return true;
        trace_asked(g.shared);
        emscripten_futex_wait(&g.shared.words[kWake], static_cast<uint32_t>(seen), INFINITY);
    }
}

// The picture takes the framebuffer's size; the page sees the new size and
// address with the next frame count.
void fit(const Framebuffer& fb) {
    const size_t n = static_cast<size_t>(fb.width) * fb.height * 4;
    if (load(kWidth) == fb.width && load(kHeight) == fb.height && g.pixels.size() == n) return;
    g.pixels.assign(n, 255);
    store(kWidth, fb.width);
    store(kHeight, fb.height);
    store(kPixels, static_cast<int32_t>(reinterpret_cast<uintptr_t>(g.pixels.data())));
}

void present(HWND hwnd, const Rect& r) {
    const Framebuffer* fb = window_framebuffer(hwnd);
    if (hwnd != g.hwnd || !fb) return;
    store(kFrame, load(kFrame) + 1);
    fit(*fb);
    const int x0 = std::max(r.x0, 0), x1 = std::min(r.x1, fb->width);
    for (int y = std::max(r.y0, 0); y < std::min(r.y1, fb->height); ++y) {
        const uint32_t* src = fb->px.data() + static_cast<size_t>(y) * fb->width;
        uint8_t* dst = g.pixels.data() + (static_cast<size_t>(y) * fb->width) * 4;
        for (int x = x0; x < x1; ++x) {
            const uint32_t p = src[x];
            dst[4 * x] = static_cast<uint8_t>(p >> 16);
            dst[4 * x + 1] = static_cast<uint8_t>(p >> 8);
            dst[4 * x + 2] = static_cast<uint8_t>(p);
            dst[4 * x + 3] = 255;
        }
    }
    store(kFrame, load(kFrame) + 1);
}

void caption(HWND hwnd, const char* text) {
    if (hwnd != g.hwnd) return;
    const size_t n = std::min(strlen(text), static_cast<size_t>(kCaptionMax));
    memcpy(g.shared.caption, text, n);
    store(kCaptionLen, static_cast<int32_t>(n));
    store(kCaptionSeq, load(kCaptionSeq) + 1);
}

void geometry(HWND hwnd) {
    WindowInfo wi;
    if (!window_info(hwnd, &wi)) return;
    if (!g.hwnd && wi.visible) {
        g.hwnd = hwnd;
        caption(hwnd, wi.caption);
    }
    if (hwnd != g.hwnd) return;
    store(kState, !wi.visible ? kHidden : wi.minimized ? kMinimised : kShown);
    // A restored window is drawn again whole; its picture is the framebuffer's size.
    if (const Framebuffer* fb = window_framebuffer(hwnd); fb && wi.visible && !wi.minimized) {
        store(kFrame, load(kFrame) + 1);
        fit(*fb);
        store(kFrame, load(kFrame) + 1);
    }
}

void clipboard_sync() { web::clipboard_sync(g.shared); }

void destroyed(HWND hwnd) {
    if (hwnd != g.hwnd) return;
    g.hwnd = 0;
    g.gone = true;
    store(kState, kGone);
}

// The browser's clipboard: every page and program of the desktop reads it.
bool clipboard_shared() { return true; }

const Driver kDriver = {
    .name = "web",
    .wait = wait,
    .poll = poll,
    .now_ms = now_ms,
    .paint_stalled = null::paint_stalled,
    .present = present,
    .caption = caption,
    .geometry = geometry,
    .destroyed = destroyed,
    .cascade_step = null::cascade_step,
    .clipboard_changed = web::clipboard_changed,
    .clipboard_sync = clipboard_sync,
    .clipboard_render = null::clipboard_render,
    .clipboard_closed = web::clipboard_closed,
    .clipboard_lock = null::clipboard_lock,
    .clipboard_unlock = null::clipboard_unlock,
    .clipboard_shared = clipboard_shared,
    .copies_join = null::copies_join,
    .class_registered = null::class_registered,
    .class_find = null::class_find,
    .class_missing = null::class_missing,
};

}  // namespace

bool probe(const DriverConfig&, std::string* why) {
    if (page_present()) return true;
    *why = "no page to show the window in";
    return false;
}

const Driver* open(const DriverConfig& config, std::string* err) {
    if (!probe(config, err)) return nullptr;
    g.hwnd = 0;
    g.gone = false;
    g.pixels.clear();
    g.presented_tick = 0;
    clock_gettime(CLOCK_MONOTONIC, &g.epoch);
    store(kState, kNoWindow);
    store(kPollFlag, static_cast<int32_t>(reinterpret_cast<uintptr_t>(&g_poll_due)));
    store(kCaption, static_cast<int32_t>(reinterpret_cast<uintptr_t>(g.shared.caption)));
    // The browser tells a page of no change of its clipboard: it is read only when the program looks.
    if (config.follow_clipboard && config.warn)
        config.warn("the browser's clipboard cannot be followed here: the browser tells the page of no change; "
                    "the run goes on without --follow-clipboard");
    return &kDriver;
}

void close() { store(kState, kGone); }

}  // namespace plat::web

// The page finds the shared block here.
extern "C" EMSCRIPTEN_KEEPALIVE plat::web::Shared* web_shared() { return &plat::web::g.shared; }
