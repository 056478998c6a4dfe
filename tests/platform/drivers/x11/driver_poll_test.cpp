// The poll: an empty PeekMessage leaves the socket alone until the watching
// thread raises the core's flag, and what reaches the socket during a
// drawing is taken by PeekMessage alone, also when the display goes away.
#include <chrono>
#include <thread>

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

void send_delete_window(xcb_connection_t* c, xcb_window_t w) {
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
    xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    xcb_flush(c);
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

}  // namespace
