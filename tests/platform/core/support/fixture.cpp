// fixture.cpp: the test desktop.
#include "fixture.h"

#include "desktop.h"
#include "ops.h"
#include "trace.h"

namespace fixture {

namespace {

Desktop* g_current = nullptr;

// The window procedure of the test class: the test's handler, if any.
LRESULT CALLBACK TestWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return g_current->on_message ? g_current->on_message(hwnd, msg, wp, lp) : DefWindowProc(hwnd, msg, wp, lp);
}

}  // namespace

void Desktop::SetUp() {
    plat::desktop_init();
    plat::ops_reset();  // faults and triggers an earlier test left pending
    g_current = this;
    WNDCLASS wc{};
    wc.lpfnWndProc = TestWndProc;
    wc.hInstance = plat::program_instance();
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = "TestClass";
    ASSERT_NE(RegisterClass(&wc), 0);
    plat::trace::set_output(nullptr, &trace);
}

void Desktop::TearDown() {
    plat::trace::set_output(nullptr, nullptr);
    g_current = nullptr;
}

HWND Desktop::make_window(DWORD style) {
    return CreateWindow("TestClass", "test", style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0,
                        plat::program_instance(), nullptr);
}

HWND Desktop::shown_window() {
    HWND hwnd = make_window();
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    pump();
    trace.clear();
    return hwnd;
}

int Desktop::pump() {
    MSG msg;
    int n = 0;
    // A budget instead of a clock: a message that keeps coming fails the test.
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        if (++n > 1000) {
            ADD_FAILURE() << "the queue never empties";
            break;
        }
        DispatchMessage(&msg);
    }
    return n;
}

const plat::Framebuffer& Desktop::pixels(HWND hwnd) { return *plat::window_framebuffer(hwnd); }

std::string Desktop::take_trace() {
    std::string t = trace;
    trace.clear();
    return t;
}

}  // namespace fixture
