// The poll: an empty PeekMessage leaves the socket alone until the watching
// thread raises the core's flag, and what reaches the socket during a
// drawing is taken by PeekMessage alone, also when the display goes away.
#include <chrono>
#include <thread>
#include <utility>

#include "connection.h"
#include "desktop.h"
#include "driver.h"
#include "driver_fixture.h"
#include "x11.h"

namespace {

using xtest::DriverTest;
using Clock = std::chrono::steady_clock;

int g_polls = 0;
void (*g_real_poll)() = nullptr;
void counting_poll() {
    ++g_polls;
    g_real_poll();
}

// Peeks as a drawing does, until a message comes or the time is up.
bool peek_until_message(MSG* msg, std::chrono::milliseconds limit) {
    Clock::time_point end = Clock::now() + limit;
    while (Clock::now() < end)
        for (int i = 0; i < 1000; ++i)
            if (PeekMessage(msg, 0, 0, 0, PM_REMOVE)) return true;
    return false;
}

// n close requests to w, as a window manager sends them.
void send_delete_windows(xcb_connection_t* c, xcb_window_t w, int n) {
    auto atom = [c](const char* name) {
        auto r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
        xcb_atom_t a = r ? r->atom : 0;
        free(r);
        return a;
    };
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = w;
    m.type = atom("WM_PROTOCOLS");
    m.data.data32[0] = atom("WM_DELETE_WINDOW");
    for (int i = 0; i < n; ++i) xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    xcb_flush(c);
}

void send_delete_window(xcb_connection_t* c, xcb_window_t w) { send_delete_windows(c, w, 1); }

void no_poll() {}

// Takes every message there without polling again: the close requests
// among them, and the others.
std::pair<int, int> take_queue() {
    plat::Driver quiet = *plat::x11::driver();
    quiet.poll = no_poll;
    plat::set_driver(&quiet);
    std::pair<int, int> n{0, 0};
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        bool close = msg.message == WM_SYSCOMMAND && msg.wParam == SC_CLOSE;
        ++(close ? n.first : n.second);
    }
    plat::set_driver(plat::x11::driver());
    return n;
}

TEST_F(DriverTest, AnEmptyPeekReadsTheSocketAtMostAboutOnceAMillisecond) {
    window(200, 100);
    plat::Driver counting = *plat::x11::driver();
    g_real_poll = counting.poll.get();
    counting.poll = counting_poll;
    plat::set_driver(&counting);
    g_polls = 0;
    MSG msg;
    Clock::time_point start = Clock::now();
    long peeks = 0;
    while (Clock::now() - start < std::chrono::milliseconds(50))
        for (int i = 0; i < 1000; ++i, ++peeks) PeekMessage(&msg, 0, 0, 0, PM_REMOVE);
    long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    plat::set_driver(plat::x11::driver());
    EXPECT_GT(peeks, 1000 * ms / 10);
    // Nothing arrives: only the presentation's ticks make it poll.
    EXPECT_LE(g_polls, ms + 2) << peeks << " peeks in " << ms << " ms";
}

TEST_F(DriverTest, ACloseThatReachesTheSocketIsTakenByPeekMessageAlone) {
    HWND hwnd = window(200, 100);
    send_delete_window(other_, x_window());
    MSG msg;
    ASSERT_TRUE(peek_until_message(&msg, std::chrono::milliseconds(2000)));
    EXPECT_EQ(msg.hwnd, hwnd);
    EXPECT_EQ(msg.message, WM_SYSCOMMAND);
    EXPECT_EQ(msg.wParam, SC_CLOSE);
}

TEST_F(DriverTest, ADisplayThatGoesAwayGivesOneCloseRequestAndThenNoMoreInput) {
    HWND hwnd = window(200, 100);
    server_->stop();
    MSG msg;
    ASSERT_TRUE(peek_until_message(&msg, std::chrono::milliseconds(5000)));
    EXPECT_EQ(msg.hwnd, hwnd);
    EXPECT_EQ(msg.wParam, SC_CLOSE);
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_NE(warnings_[0].find("the connection to the X server broke"), std::string::npos) << warnings_[0];
    // Drawing, captions and presenting after the loss must not touch the broken connection.
    HDC dc = GetDC(hwnd);
    LineTo(dc, 50, 50);
    ReleaseDC(hwnd, dc);
    SetWindowText(hwnd, "after");
    plat::present_damage();
    EXPECT_FALSE(plat::driver().wait());
}

// One poll handles at most 4,096 events, and none while 256 messages wait:
// what the others leave is handled at a later poll, once the queue is taken.
TEST_F(DriverTest, APollTakes4096EventsAndNoneWhile256MessagesWait) {
    HWND hwnd = window(200, 100);
    xcb_window_t w = x_window();
    struct Case {
        int events, waiting;  // close requests sent; messages posted before the poll
        int taken;            // by one poll
    } cases[] = {
        {4096, 0, 4096},
        {4097, 0, 4096},
        {1, 255, 1},
        {1, 256, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.events) + " events, " + std::to_string(c.waiting) + " messages waiting");
        for (int i = 0; i < c.waiting; ++i) ASSERT_TRUE(PostMessage(hwnd, WM_USER, 0, 0));
        send_delete_windows(other_, w, c.events);
        // Every event sent is in our connection once a round trip of ours
        // that follows the other's comes back.
        free(xcb_get_input_focus_reply(other_, xcb_get_input_focus(other_), nullptr));
        free(xcb_get_input_focus_reply(plat::x11::g_x.c, xcb_get_input_focus(plat::x11::g_x.c), nullptr));
        plat::x11::driver()->poll();
        EXPECT_EQ(take_queue(), std::make_pair(c.taken, c.waiting));
        plat::x11::driver()->poll();
        EXPECT_EQ(take_queue(), std::make_pair(c.events - c.taken, 0)) << "the rest, at the next poll";
    }
}

}  // namespace
