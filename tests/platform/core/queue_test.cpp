// The queue: order of posted, quit, input and paint; WM_PAINT offered again
// until validated; sent messages re-entering the window procedure.
#include <vector>

#include "driver.h"
#include "fixture.h"
#include "input.h"

namespace {

using fixture::Desktop;

TEST_F(Desktop, PaintThatIsNotValidatedComesAgain) {
    HWND hwnd = shown_window();
    int paints = 0;
    on_message = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_PAINT) {
            ++paints;
            return 0;  // no BeginPaint: the region stays invalid
        }
        return DefWindowProc(h, m, w, l);
    };
    InvalidateRect(hwnd, nullptr, TRUE);
    MSG msg;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, WM_PAINT);
        EXPECT_EQ(msg.hwnd, hwnd);
        DispatchMessage(&msg);
    }
    EXPECT_EQ(paints, 3);
    ValidateRect(hwnd, nullptr);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
}

// A driver that counts waits and stalls; its third wait asks the program to quit.
int g_waits = 0;
std::vector<HWND> g_stalled;
bool counting_wait() {
    if (++g_waits == 3) PostQuitMessage(0);
    return true;
}
void note_stall(HWND hwnd) { g_stalled.push_back(hwnd); }
const plat::Driver kStallDriver = [] {
    plat::Driver d = plat::kNullDriver;
    d.name = "stall";
    d.wait = counting_wait;
    d.paint_stalled = note_stall;
    return d;
}();

struct DriverScope {
    explicit DriverScope(const plat::Driver* d) { plat::set_driver(d); }
    ~DriverScope() { plat::set_driver(nullptr); }
};

// A WM_PAINT that GetMessage keeps handing out unvalidated counts as a wait
// after a while, so that the driver's input still comes; one that is
// validated after a few refusals goes out again at once, with no wait.
TEST_F(Desktop, GetMessageWaitsWhenTheSamePaintKeepsComingUnvalidated) {
    HWND hwnd = shown_window();
    for (int refusals : {1000000, 5}) {
        SCOPED_TRACE(refusals);
        g_waits = 0;
        g_stalled.clear();
        int paints = 0;
        on_message = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_PAINT && ++paints <= refusals) return 0;
            return DefWindowProc(h, m, w, l);
        };
        InvalidateRect(hwnd, nullptr, TRUE);
        DriverScope scope(&kStallDriver);
        MSG msg;
        int taken = 0;
        while (GetMessage(&msg, 0, 0, 0) && ++taken < 100000) DispatchMessage(&msg);
        EXPECT_EQ(msg.message, WM_QUIT);
        if (refusals > 5) {
            EXPECT_EQ(g_waits, 3);
            EXPECT_EQ(g_stalled, (std::vector<HWND>{hwnd, hwnd, hwnd}));
        } else {
            EXPECT_EQ(paints, 6);
            EXPECT_TRUE(g_stalled.empty());
        }
    }
}

TEST_F(Desktop, MessagesComeInTheOriginalsOrder) {
    HWND hwnd = shown_window();
    InvalidateRect(hwnd, nullptr, TRUE);
    plat::input::mouse_down(hwnd, 5, 6);
    PostQuitMessage(7);
    PostMessage(hwnd, WM_USER, 1, 2);
    MSG msg;
    UINT order[4];
    for (UINT& m : order) {
        ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
        m = msg.message;
        if (m == WM_QUIT) {
            EXPECT_EQ(msg.wParam, 7);
        }
        if (m == WM_LBUTTONDOWN) {
            EXPECT_EQ(msg.wParam, MK_LBUTTON);
            EXPECT_EQ(msg.lParam, MAKELONG(5, 6));
        }
    }
    EXPECT_EQ(order[0], WM_USER);
    EXPECT_EQ(order[1], WM_QUIT);
    EXPECT_EQ(order[2], WM_LBUTTONDOWN);
    EXPECT_EQ(order[3], WM_PAINT);
}

TEST_F(Desktop, GetMessageReturnsZeroForTheQuitMessage) {
    shown_window();
    PostQuitMessage(3);
    MSG msg;
    EXPECT_EQ(GetMessage(&msg, 0, 0, 0), 0);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3);
}

TEST_F(Desktop, NoRemoveLeavesTheMessageAndFiltersSelect) {
    HWND hwnd = shown_window();
    PostMessage(hwnd, WM_USER + 5, 0, 0);
    PostMessage(hwnd, WM_USER, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 5);
    ASSERT_TRUE(PeekMessage(&msg, 0, WM_USER, WM_USER, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 5);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
}

TEST_F(Desktop, SentMessagesReenterTheWindowProcedure) {
    HWND hwnd = shown_window();
    on_message = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_USER && w < 2) return 10 + SendMessage(h, WM_USER, w + 1, 0);
        if (m == WM_USER) return 100;
        return DefWindowProc(h, m, w, l);
    };
    EXPECT_EQ(SendMessage(hwnd, WM_USER, 0, 0), 120);
    std::string h = std::to_string(hwnd);
    EXPECT_EQ(take_trace(),
              "SendMessage(" + h + ", 0x0400, 0, 0)\n"
              "  > 0x0400(" + h + ", 0, 0)\n"
              "    SendMessage(" + h + ", 0x0400, 1, 0)\n"
              "      > 0x0400(" + h + ", 1, 0)\n"
              "        SendMessage(" + h + ", 0x0400, 2, 0)\n"
              "          > 0x0400(" + h + ", 2, 0)\n"
              "          < 100\n"
              "        = 100\n"
              "      < 110\n"
              "    = 110\n"
              "  < 120\n"
              "= 120\n");
}

// Input as a driver reports it, and the messages the program then takes.
struct Report {
    enum { Move, Down, Size, MoveOther } what;
    int x, y;
};
struct Taken {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
struct MergeCase {
    const char* name;
    std::vector<Report> reports;
    std::vector<Taken> taken;
};

TEST_F(Desktop, ConsecutiveMovesAndSizesMergeIntoTheLatest) {
    const std::vector<MergeCase> cases = {
        {"moves", {{Report::Move, 1, 1}, {Report::Move, 2, 2}, {Report::Move, 3, 4}},
         {{WM_MOUSEMOVE, 0, MAKELONG(3, 4)}}},
        {"a press between", {{Report::Move, 1, 1}, {Report::Down, 2, 2}, {Report::Move, 3, 3}},
         {{WM_MOUSEMOVE, 0, MAKELONG(1, 1)},
          {WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(2, 2)},
          {WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(3, 3)}}},
        {"another window between", {{Report::Move, 1, 1}, {Report::MoveOther, 2, 2}, {Report::Move, 3, 3}},
         {{WM_MOUSEMOVE, 0, MAKELONG(1, 1)}, {WM_MOUSEMOVE, 0, MAKELONG(2, 2)}, {WM_MOUSEMOVE, 0, MAKELONG(3, 3)}}},
        {"sizes", {{Report::Size, 100, 80}, {Report::Size, 300, 200}},
         {{WM_SYSCOMMAND, SC_SIZE, MAKELONG(300, 200)}}},
        {"a move between sizes", {{Report::Size, 100, 80}, {Report::Move, 5, 5}, {Report::Size, 300, 200}},
         {{WM_SYSCOMMAND, SC_SIZE, MAKELONG(100, 80)},
          {WM_MOUSEMOVE, 0, MAKELONG(5, 5)},
          {WM_SYSCOMMAND, SC_SIZE, MAKELONG(300, 200)}}},
    };
    HWND hwnd = shown_window();
    HWND other = make_window();
    ShowWindow(other, SW_SHOWNORMAL);
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        pump();
        plat::input::mouse_up(hwnd, 0, 0);
        MSG msg;
        ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
        for (const Report& r : c.reports) {
            if (r.what == Report::Move) plat::input::mouse_move(hwnd, r.x, r.y);
            if (r.what == Report::MoveOther) plat::input::mouse_move(other, r.x, r.y);
            if (r.what == Report::Down) plat::input::mouse_down(hwnd, r.x, r.y);
            if (r.what == Report::Size) plat::input::resize(hwnd, r.x, r.y);
        }
        for (const Taken& t : c.taken) {
            ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
            EXPECT_EQ(msg.message, t.message);
            EXPECT_EQ(msg.wParam, t.wParam);
            EXPECT_EQ(msg.lParam, t.lParam);
        }
        EXPECT_FALSE(PeekMessage(&msg, 0, WM_SYSCOMMAND, WM_LBUTTONUP, PM_REMOVE)) << msg.message;
    }
}

TEST_F(Desktop, PointerInputCarriesTheKeysTheDriverReports) {
    HWND hwnd = shown_window();
    // A release elsewhere never came: the pointer says the button is up.
    plat::input::mouse_down(hwnd, 1, 1);
    plat::input::mouse(hwnd, WM_MOUSEMOVE, 2, 3, MK_SHIFT);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_MOUSEMOVE);
    EXPECT_EQ(msg.wParam, MK_SHIFT);
    EXPECT_EQ(msg.lParam, MAKELONG(2, 3));
}

TEST_F(Desktop, MessagesForADestroyedWindowAreDropped) {
    HWND hwnd = shown_window();
    PostMessage(hwnd, WM_USER, 0, 0);
    plat::input::mouse_move(hwnd, 1, 1);
    DestroyWindow(hwnd);
    MSG msg{};
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    msg.hwnd = hwnd;
    msg.message = WM_USER;
    EXPECT_EQ(DispatchMessage(&msg), 0);
}

// Told of a destroy from outside (twice) while the program destroys the
// window itself and peeks from its WM_DESTROY: the window is destroyed
// A destroy from outside is a close request first; a window that outlives
// it (its WM_CLOSE ignored) is destroyed by the next GetMessage, once, never
// by a drawing's PeekMessage.
TEST_F(Desktop, ADestroyFromOutsideIsCarriedOutByTheNextGetMessage) {
    HWND hwnd = shown_window();
    int destroys = 0, closes = 0;
    on_message = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_CLOSE) return ++closes, 0;
        if (m == WM_DESTROY) ++destroys, PostQuitMessage(0);
        return DefWindowProc(h, m, w, l);
    };
    plat::input::destroyed(hwnd);
    EXPECT_TRUE(IsWindow(hwnd)) << "nothing happens before the program takes its messages";
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_SYSCOMMAND);
    EXPECT_EQ(msg.wParam, SC_CLOSE);
    DispatchMessage(&msg);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_TRUE(IsWindow(hwnd)) << "a poll does not destroy";
    EXPECT_EQ(GetMessage(&msg, 0, 0, 0), 0);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(destroys, 1);
    plat::input::destroyed(hwnd);  // a late word of a window that is gone
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(destroys, 1);
}

// Told of a destroy from outside (twice) while the program destroys the
// window itself and peeks from its WM_DESTROY: the window is destroyed
// once, and nothing of it is left waiting.
TEST_F(Desktop, ADestroyFromOutsideDuringTheProgramsOwnIsCarriedOutOnce) {
    HWND hwnd = shown_window();
    plat::input::destroyed(hwnd);
    plat::input::destroyed(hwnd);
    int destroys = 0;
    on_message = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_DESTROY) {
            ++destroys;
            MSG peeked;
            while (PeekMessage(&peeked, 0, 0, 0, PM_REMOVE)) EXPECT_EQ(peeked.message, WM_SYSCOMMAND);
            PostQuitMessage(0);
        }
        return DefWindowProc(h, m, w, l);
    };
    EXPECT_TRUE(DestroyWindow(hwnd));
    EXPECT_EQ(destroys, 1);
    EXPECT_FALSE(IsWindow(hwnd));
    MSG msg;
    EXPECT_EQ(GetMessage(&msg, 0, 0, 0), 0) << "the quit message, and no destroy left to carry out";
    EXPECT_EQ(destroys, 1);
    plat::input::destroyed(hwnd);  // a late word of a window that is gone
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));

}

}  // namespace
