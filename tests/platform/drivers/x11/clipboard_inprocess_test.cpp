// The bridge inside the program's own process, on an Xvfb of the test's
// own: a clipboard call that waits for a silent owner runs no window
// procedure and loses no event, and what the program placed is read back
// through the core, not through the server.  A display that goes away
// during such a wait ends it, and the events it kept are freed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "clipboard_peers.h"
#include "connection.h"
#include "desktop.h"
#include "driver.h"
#include "windows.h"
#include "x11.h"

namespace {

using namespace cliptest;

bool g_in_call = false;     // a clipboard call of the test is running
int g_reentered = 0;        // messages the window got meanwhile
int g_paints = 0;
int g_close_requests = 0;

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (g_in_call) ++g_reentered;
    if (msg == WM_PAINT) ++g_paints;
    if (msg == WM_CLOSE) {
        ++g_close_requests;
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

class InProcess : public ClipboardPeers {
protected:
    void SetUp() override {
        ClipboardPeers::SetUp();
        if (HasFatalFailure()) return;
        std::string err;
        ASSERT_TRUE(plat::x11::open(plat::x11::Config{x.display(), "INPROC", nullptr}, &err)) << err;
        plat::desktop_init();
        plat::set_driver(plat::x11::driver());
        g_in_call = false;
        g_reentered = g_paints = g_close_requests = 0;
        WNDCLASS wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = plat::program_instance();
        wc.hbrBackground = GetStockObject(WHITE_BRUSH);
        wc.lpszClassName = "InProcess";
        ASSERT_NE(RegisterClass(&wc), 0);
        w = CreateWindow("InProcess", "inprocess", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, 0, 0,
                         plat::program_instance(), nullptr);
        ASSERT_NE(w, 0);
        ShowWindow(w, SW_SHOWNORMAL);
        UpdateWindow(w);
    }
    void TearDown() override {
        plat::set_driver(nullptr);
        plat::x11::close();
    }

    // Takes messages until none comes for a while.
    void drain() {
        MSG m;
        for (int idle = 0; idle < 50;) {
            if (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
                DispatchMessage(&m);
                idle = 0;
            } else {
                ++idle;
                usleep(10000);
            }
        }
    }

    HWND w = 0;
};

TEST_F(InProcess, AClipboardCallWaitingForASilentOwnerRunsNoWindowProcedureAndLosesNoEvent) {
    drain();
    auto owner = start_owner({"--mode=silent", "UTF8_STRING=x"});
    std::string id = window_named("inprocess");
    // Uncovered while the call below waits.
    xtest::Process exposer({"sh", "-c", "sleep 0.8; exec " + fixture("xfix") + " expose " + id + " 0 0 100 100"},
                           x.display());
    int paints = g_paints;
    g_in_call = true;
    BOOL opened = OpenClipboard(w);
    g_in_call = false;
    ASSERT_TRUE(opened);
    EXPECT_EQ(EnumClipboardFormats(0), 0u);  // TARGETS never came
    CloseClipboard();
    EXPECT_EQ(g_reentered, 0);
    EXPECT_EQ(exposer.wait(xtest::milliseconds(5000)).exit_code, 0);
    drain();
    EXPECT_GT(g_paints, paints);  // the exposure kept for the queue came afterwards
}

TEST_F(InProcess, TheDisplayEndingDuringAClipboardWaitEndsItWithACloseRequest) {
    // The exposure is kept for the queue, and never handled: the leak
    // checker of the sanitizer build fails the test if it is not freed.
    drain();
    auto owner = start_owner({"--mode=silent", "UTF8_STRING=x"});
    std::string id = window_named("inprocess");
    xtest::Process exposer({"sh", "-c", "sleep 0.3; exec " + fixture("xfix") + " expose " + id + " 0 0 100 100"},
                           x.display());
    std::thread ender([&] {
        exposer.wait(xtest::milliseconds(5000));
        usleep(200000);
        x.stop();
    });
    BOOL opened = OpenClipboard(w);
    ender.join();
    if (opened) CloseClipboard();
    drain();
    EXPECT_EQ(g_close_requests, 1);
}

TEST_F(InProcess, WhatTheProgramPlacedIsReadThroughTheCore) {
    ASSERT_TRUE(OpenClipboard(w));
    ASSERT_TRUE(EmptyClipboard());
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 6);
    memcpy(GlobalLock(block), "ours!", 6);
    GlobalUnlock(block);
    ASSERT_EQ(SetClipboardData(CF_TEXT, block), block);
    ASSERT_TRUE(CloseClipboard());
    ASSERT_TRUE(OpenClipboard(w));
    EXPECT_EQ(GetClipboardData(CF_TEXT), block);  // the very block: nothing was fetched
    CloseClipboard();
    // Another client reads it from us meanwhile: the test's thread serves it.
    xtest::Process reader({"xclip", "-o", "-selection", "clipboard"}, x.display());
    xtest::wait_until(
        [&] {
            MSG m;
            while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
            return !reader.running();
        },
        xtest::milliseconds(5000));
    EXPECT_EQ(reader.wait(xtest::milliseconds(100)).out, "ours!");
}

// The sequence number of the next request: the requests sent in between.
unsigned next_request() {
    xcb_get_input_focus_cookie_t c = xcb_get_input_focus(plat::x11::g_x.c);
    free(xcb_get_input_focus_reply(plat::x11::g_x.c, c, nullptr));
    return c.sequence;
}

// What a viewer sees: each format's number, name and data, as tavik reads them.
std::string look(HWND w) {
    std::string seen;
    if (!OpenClipboard(w)) return seen;
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) {
        char name[100] = "";
        int n = GetClipboardFormatName(f, name, sizeof name);
        HANDLE h = GetClipboardData(f);
        const char* p = static_cast<const char*>(GlobalLock(h));
        seen += std::to_string(f) + " " + std::string(name, n) + " " + (p ? std::string(p, 3) : "") + " " +
                std::to_string(GlobalSize(h)) + "\n";
        GlobalUnlock(h);
    }
    CloseClipboard();
    return seen;
}

TEST_F(InProcess, ALookAtAnUnchangedClipboardSendsTheServerNothing) {
    auto owner = start_owner({"UTF8_STRING=xyz", "text/html=<b>", "image/png=@300000"});
    std::string first = look(w);
    EXPECT_EQ(first, "1  xyz 32\n49152 text/html <b> 32\n49153 image/png " + pattern(3) + " 300000\n");
    unsigned before = next_request();
    EXPECT_EQ(look(w), first);
    EXPECT_EQ(next_request() - before - 1, 0u);
    EXPECT_EQ(owner_requests(*owner), (std::vector<std::string>{"TARGETS", "UTF8_STRING", "text/html", "image/png"}));
}

}  // namespace
